// Drives the program's MCP server with the official MCP client over the Streamable HTTP transport, as a
// local agent does:
//
//   node check.mjs <url> <token> <conversation id> <text to find> [<text to send> <open channel id> <its post>]
//
// It lists the tools, reads the conversation and looks for a message holding the text to find; given the
// last three, it sends the text to send, finds the open channel among the open channels, is told to join
// it before reading it and that a channel nobody made cannot be joined, joins it, reads its post and
// reads a conversation id that nobody has; then it pings with a body in the chunked transfer coding (as a
// client that streams its request does) and with an id beyond a double's range, which must come back as
// written, and tries once more with a wrong token. It
// prints one JSON line of what it saw and ends with status 0 when every step went as expected, 1
// otherwise (the reason on standard error).
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";
import http from "node:http";

const [url, token, conversation, wanted, toSend, channel, post] = process.argv.slice(2);

function connect(bearer) {
  const transport = new StreamableHTTPClientTransport(new URL(url), {
    requestInit: { headers: { Authorization: `Bearer ${bearer}` } },
  });
  const client = new Client({ name: "velnor-mcp-check", version: "1.0.0" });
  return { client, connected: client.connect(transport) };
}

/// A POST of `pieces`, each written as it stands (no client library would write an id beyond a double's
/// range; more than one piece goes chunked, without a Content-Length); the reply's status and text.
function rawPost(bearer, ...pieces) {
  return new Promise((resolve, reject) => {
    const request = http.request(new URL(url), {
      method: "POST",
      headers: { Authorization: `Bearer ${bearer}`, "Content-Type": "application/json", Accept: "application/json" },
    });
    request.on("response", (response) => {
      let text = "";
      response.setEncoding("utf8");
      response.on("data", (piece) => (text += piece));
      response.on("end", () => resolve({ status: response.statusCode, body: text }));
    });
    request.on("error", reject);
    for (const piece of pieces.slice(0, -1)) request.write(piece);
    request.end(pieces[pieces.length - 1]);
  });
}

/// A JSON-RPC ping whose body goes in two chunks, without a Content-Length.
const chunkedPing = (bearer) => rawPost(bearer, '{"jsonrpc":"2.0","id":"chunked",', '"method":"ping"}');

/// The text of a tool's failure; "answered" when it did not fail.
function toolText(result) {
  return result.isError ? result.content[0].text : "answered";
}

/// The JSON a tool answered as its one text block.
function toolJson(result) {
  if (result.isError) throw new Error(`the tool failed: ${result.content?.[0]?.text}`);
  return JSON.parse(result.content[0].text);
}

const seen = {};
try {
  const { client, connected } = connect(token);
  await connected;
  seen.server = client.getServerVersion()?.name;
  const { tools } = await client.listTools();
  seen.tools = tools.length;
  const read = toolJson(await client.callTool({ name: "read_messages", arguments: { conversation_id: conversation } }));
  seen.found = read.messages.some((m) => m.body === wanted);
  if (toSend !== undefined) await actAndJoin(client);
  await client.close();

  const pong = await chunkedPing(token);
  seen.chunked = pong.status === 200 && JSON.parse(pong.body).id === "chunked" ? "answered" : `${pong.status} ${pong.body}`;
  const huge = await rawPost(token, '{"jsonrpc":"2.0","id":1e400,"method":"ping"}');
  seen.huge_id = huge.status === 200 && huge.body.includes('"id":1e400') ? "as written" : `${huge.status} ${huge.body}`;

  const wrong = connect(`${token}x`);
  try {
    await wrong.connected;
    seen.wrong_token = "accepted";
  } catch (error) {
    seen.wrong_token = error.code ?? String(error.message);
  }
  console.log(JSON.stringify(seen));
  const acted =
    toSend === undefined ||
    (typeof seen.message_id === "string" &&
      seen.channel_listed &&
      seen.before_join.startsWith("the user hasn't joined that open channel") &&
      seen.nonexistent.startsWith("unknown open channel id") &&
      seen.joined === channel &&
      seen.post_found &&
      seen.unknown.startsWith("unknown conversation id"));
  const ok =
    seen.tools === 22 &&
    seen.found &&
    acted &&
    seen.chunked === "answered" &&
    seen.huge_id === "as written" &&
    seen.wrong_token === 401;
  if (!ok) console.error("check.mjs: unexpected answers");
  process.exit(ok ? 0 : 1);
} catch (error) {
  console.log(JSON.stringify(seen));
  console.error(`check.mjs: ${error.stack ?? error}`);
  process.exit(1);
}

/// Sends into the conversation, joins the open channel and reads its post, and reads an unknown id.
async function actAndJoin(client) {
  const sent = toolJson(
    await client.callTool({ name: "send_message", arguments: { conversation_id: conversation, body: toSend } }),
  );
  seen.message_id = sent.message_id;

  const { channels } = toolJson(await client.callTool({ name: "list_open_channels", arguments: {} }));
  seen.channel_listed = channels.some((c) => c.id === channel);
  seen.before_join = toolText(
    await client.callTool({ name: "read_messages", arguments: { conversation_id: channel } }),
  );
  seen.nonexistent = toolText(
    await client.callTool({ name: "join_open", arguments: { conversation_id: "open:nobody-made-this" } }),
  );
  seen.joined = toolJson(await client.callTool({ name: "join_open", arguments: { conversation_id: channel } })).joined;
  const inChannel = toolJson(await client.callTool({ name: "read_messages", arguments: { conversation_id: channel } }));
  seen.post_found = inChannel.messages.some((m) => m.body === post);
  const unknown = await client.callTool({
    name: "read_messages",
    arguments: { conversation_id: "dm:nobody-has-this" },
  });
  seen.unknown = unknown.isError ? unknown.content[0].text : "answered";
}
