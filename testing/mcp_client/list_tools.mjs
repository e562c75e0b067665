// Lists the tools of an MCP server with the official MCP client over the Streamable HTTP transport:
//
//   node list_tools.mjs <url> <token>
//
// Prints one JSON line {"server": <its name>, "tools": [<tool names>]} and ends with status 0, or status 1
// with the reason on standard error.
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";

const [url, token] = process.argv.slice(2);
try {
  const transport = new StreamableHTTPClientTransport(new URL(url), {
    requestInit: { headers: { Authorization: `Bearer ${token}` } },
  });
  const client = new Client({ name: "velnor-window-test", version: "1.0.0" });
  await client.connect(transport);
  const { tools } = await client.listTools();
  console.log(JSON.stringify({ server: client.getServerVersion()?.name, tools: tools.map((t) => t.name) }));
  await client.close();
} catch (error) {
  console.error(String(error && error.stack ? error.stack : error));
  process.exit(1);
}
