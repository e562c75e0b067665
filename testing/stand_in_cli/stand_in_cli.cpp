// The stand-in for the assistant's command-line agent, for tests. Placed as `claude` in a folder of its
// own, it answers the three ways the assistant runs the agent:
//
//   --version                                  prints the version text
//   -p PROMPT --output-format json ...         the self-test: prints one JSON value
//   -p --input-format stream-json ...          a session: one JSON user message per input line, stream-JSON
//                                              messages on standard output
//
// Its folder may hold stand_in.json, which shapes the answers (all keys optional):
//   {"version": "2.0.0 (stand-in)", "versionExit": 0, "versionHang": false, "versionGate": null,
//    "test": {"stdout": "...", "stderr": "...", "exit": 0, "hang": false},
//    "session": {"init": true, "model": "stand-in-model", "tools": [...], "exitAtStart": null,
//                "stderrAtStart": null}}
//
// Every run appends to record.jsonl in the same folder: first {"start": {argv, cwd, env (names, sorted),
// fds (the open descriptors at start)}}, then, in a session, {"line": ...} for each input line as read.
//
// A session turn is scripted by directives in its text, [[name arguments]], run in order; after them comes
// the turn's result (subtype "success", the cost so far, the denials gathered):
//   [[text T]]          an assistant text block T
//   [[tool NAME JSON]]  an assistant tool_use block (input: the JSON, or the text when it is not JSON)
//   [[tool_ok C]]       a successful tool_result with the string content C; [[tool_err C]] a failed one
//   [[deny NAME]]       NAME in the result's permission_denials
//   [[cost X]]          the total cost reported from now on
//   [[fail SUBTYPE R]]  the result fails: is_error true, that subtype, result text R
//   [[stderr LINE]]     LINE on standard error
//   [[bad]]             a line that is not JSON; [[badutf8]] an assistant text whose bytes are not UTF-8
//   [[exit N]]          exits with code N; [[signal N]] ends by signal N
//   [[delay MS]]        sleeps
//   [[init]]            the initialisation message again
//   [[noresult]]        no result for this turn
//   [[mcp TOOL JSON]]   calls TOOL on the "velnor" server of --mcp-config with the JSON as its arguments,
//                       reporting the call as a tool_use block and its outcome as a tool_result
// A turn without directives is answered NOOP (an event) or "stand-in heard: " and its last line (a chat).

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "json/value.h"
#include "json/writer.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using velnor::json::Value;

fs::path g_folder;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Value config_value() {
  auto parsed = velnor::json::parse(slurp(g_folder / "stand_in.json"));
  return parsed ? std::move(*parsed) : Value::object();
}

const Value* at(const Value& v, std::string_view a, std::string_view b = {}) {
  const Value* x = v.find(a);
  if (x && !b.empty()) x = x->find(b);
  return x;
}

std::string text_or(const Value* v, std::string fallback) { return v && v->is_string() ? v->as_string() : fallback; }
long long int_or(const Value* v, long long fallback) {
  if (!v || !v->is_number()) return fallback;
  auto i = v->as_number().to_i64();
  return i ? *i : fallback;
}
bool flag(const Value* v) { return v && v->is_bool() && v->as_bool(); }

void record(const Value& entry) {
  std::string line = velnor::json::to_json(entry) + "\n";
  std::FILE* f = std::fopen((g_folder / "record.jsonl").c_str(), "a");
  if (!f) return;
  std::fwrite(line.data(), 1, line.size(), f);
  std::fclose(f);
}

Value open_descriptors() {
  Value fds = Value::array();
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return fds;
  std::vector<int> found;
  while (const dirent* e = ::readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    const int fd = std::atoi(e->d_name);
    if (fd != ::dirfd(dir)) found.push_back(fd);
  }
  ::closedir(dir);
  std::sort(found.begin(), found.end());
  for (int fd : found) fds.push_back(fd);
  return fds;
}

void record_start(int argc, char** argv, const Value& fds) {
  Value start = Value::object();
  Value args = Value::array();
  for (int i = 0; i < argc; ++i) args.push_back(std::string(argv[i]));
  start.set("argv", std::move(args));
  std::error_code ec;
  start.set("cwd", fs::current_path(ec).string());
  std::vector<std::string> names;
  for (char** e = environ; *e; ++e) {
    const std::string_view entry(*e);
    names.emplace_back(entry.substr(0, entry.find('=')));
  }
  std::sort(names.begin(), names.end());
  Value env = Value::array();
  for (auto& n : names) env.push_back(std::move(n));
  start.set("env", std::move(env));
  start.set("fds", fds);
  Value entry = Value::object();
  entry.set("start", std::move(start));
  record(entry);
}

void emit(const Value& message) {
  std::cout << velnor::json::to_json(message) << '\n' << std::flush;
}

[[noreturn]] void hang() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

int answer_version(const Value& config) {
  if (flag(at(config, "versionHang"))) hang();
  // Held until the test puts the gate file (a name in this folder) in place, for at most a minute.
  if (const std::string gate = text_or(at(config, "versionGate"), ""); !gate.empty()) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!fs::exists(g_folder / gate) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::cout << text_or(at(config, "version"), "2.0.0 (stand-in)") << '\n';
  return static_cast<int>(int_or(at(config, "versionExit"), 0));
}

int answer_self_test(const Value& config) {
  if (flag(at(config, "test", "hang"))) hang();
  std::cout << text_or(at(config, "test", "stdout"), R"({"is_error":false,"modelUsage":{"stand-in-model":{}},"result":"OK"})");
  std::cerr << text_or(at(config, "test", "stderr"), "");
  return static_cast<int>(int_or(at(config, "test", "exit"), 0));
}

// ---- The session -----------------------------------------------------------------------------------

std::optional<std::string> option_after(int argc, char** argv, std::string_view name) {
  for (int i = 1; i + 1 < argc; ++i)
    if (argv[i] == name) return std::string(argv[i + 1]);
  return std::nullopt;
}

struct McpServerEntry {
  std::string name;
  std::string url;
  std::string authorization;
};

std::vector<McpServerEntry> mcp_servers(const std::optional<std::string>& config_path) {
  std::vector<McpServerEntry> out;
  if (!config_path) return out;
  auto doc = velnor::json::parse(slurp(*config_path));
  if (!doc) return out;
  const Value* servers = doc->find("mcpServers");
  if (!servers || !servers->is_object()) return out;
  for (const auto& m : servers->as_object())
    out.push_back({m.key, text_or(m.value.find("url"), ""), text_or(at(m.value, "headers", "Authorization"), "")});
  return out;
}

Value text_block(std::string text) {
  Value b = Value::object();
  b.set("type", "text");
  b.set("text", std::move(text));
  return b;
}

void emit_content(std::string_view type, Value block) {
  Value content = Value::array();
  content.push_back(std::move(block));
  Value message = Value::object();
  message.set("content", std::move(content));
  Value m = Value::object();
  m.set("type", std::string(type));
  m.set("message", std::move(message));
  emit(m);
}

void emit_tool_use(std::string name, std::string_view input) {
  Value b = Value::object();
  b.set("type", "tool_use");
  b.set("name", std::move(name));
  auto parsed = velnor::json::parse(input);
  b.set("input", parsed ? std::move(*parsed) : Value(std::string(input)));
  emit_content("assistant", std::move(b));
}

void emit_tool_result(bool is_error, Value content) {
  Value b = Value::object();
  b.set("type", "tool_result");
  b.set("is_error", is_error);
  b.set("content", std::move(content));
  emit_content("user", std::move(b));
}

// One HTTP/1.1 POST to http://127.0.0.1:PORT/PATH; the reply's body, or none when it could not be had.
std::optional<std::string> http_post(const std::string& url, const std::string& authorization, const std::string& body) {
  constexpr std::string_view prefix = "http://127.0.0.1:";
  if (url.rfind(prefix, 0) != 0) return std::nullopt;
  const std::string rest = url.substr(prefix.size());
  const auto slash = rest.find('/');
  const int port = std::atoi(rest.substr(0, slash).c_str());
  const std::string path = slash == std::string::npos ? "/" : rest.substr(slash);
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  std::string request = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                        "\r\nAuthorization: " + authorization +
                        "\r\nContent-Type: application/json\r\nAccept: application/json, text/event-stream"
                        "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  for (std::size_t sent = 0; sent < request.size();) {
    const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) {
      ::close(fd);
      return std::nullopt;
    }
    sent += static_cast<std::size_t>(n);
  }
  std::string reply;
  char buffer[4096];
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  const auto head_end = reply.find("\r\n\r\n");
  if (head_end == std::string::npos) return std::nullopt;
  return reply.substr(head_end + 4);
}

void call_mcp_tool(const std::vector<McpServerEntry>& servers, const std::string& tool, std::string_view args_text) {
  emit_tool_use("mcp__velnor__" + tool, args_text);
  const auto server = std::find_if(servers.begin(), servers.end(), [](const auto& s) { return s.name == "velnor"; });
  auto args = velnor::json::parse(args_text);
  if (server == servers.end() || !args) return emit_tool_result(true, Value("no velnor server or bad arguments"));
  Value params = Value::object();
  params.set("name", tool);
  params.set("arguments", std::move(*args));
  Value request = Value::object();
  request.set("jsonrpc", "2.0");
  request.set("id", 1);
  request.set("method", "tools/call");
  request.set("params", std::move(params));
  const auto body = http_post(server->url, server->authorization, velnor::json::to_json(request));
  auto reply = body ? velnor::json::parse(*body) : velnor::Result<Value, velnor::json::Error>(velnor::unexpected(velnor::json::Error{}));
  const Value* result = reply ? reply->find("result") : nullptr;
  if (!result) return emit_tool_result(true, Value(body ? *body : std::string("the MCP server did not answer")));
  emit_tool_result(flag(result->find("isError")), result->find("content") ? *result->find("content") : Value());
}

struct Session {
  const Value& config;
  std::vector<McpServerEntry> servers;
  double cost = 0;

  void init() const {
    Value m = Value::object();
    m.set("type", "system");
    m.set("subtype", "init");
    m.set("session_id", "stand-in-session");
    m.set("model", text_or(at(config, "session", "model"), "stand-in-model"));
    Value list = Value::array();
    for (const auto& s : servers) {
      Value e = Value::object();
      e.set("name", s.name);
      e.set("status", "connected");
      list.push_back(std::move(e));
    }
    m.set("mcp_servers", std::move(list));
    const Value* tools = at(config, "session", "tools");
    m.set("tools", tools ? *tools : Value(Value::Array{Value("mcp__velnor__send_message")}));
    emit(m);
  }

  void turn(const std::string& text) {
    const bool chat = text.rfind("Velnor chat:", 0) == 0;
    bool any = false, result = true, failed = false;
    std::string subtype = "success", result_text;
    Value denials = Value::array();
    for (std::size_t pos = 0; (pos = text.find("[[", pos)) != std::string::npos;) {
      const auto end = text.find("]]", pos);
      if (end == std::string::npos) break;
      const std::string directive = text.substr(pos + 2, end - pos - 2);
      pos = end + 2;
      any = true;
      const auto space = directive.find(' ');
      const std::string name = directive.substr(0, space);
      const std::string arg = space == std::string::npos ? "" : directive.substr(space + 1);
      const auto arg_space = arg.find(' ');
      const std::string first = arg.substr(0, arg_space);
      const std::string rest = arg_space == std::string::npos ? "" : arg.substr(arg_space + 1);
      if (name == "text") emit_content("assistant", text_block(arg));
      else if (name == "tool") emit_tool_use(first, rest);
      else if (name == "tool_ok" || name == "tool_err") emit_tool_result(name == "tool_err", Value(arg));
      else if (name == "deny") denials.push_back(Value::Object{{"tool_name", Value(arg)}});
      else if (name == "cost") cost = std::strtod(arg.c_str(), nullptr);
      else if (name == "fail") failed = true, subtype = first, result_text = rest;
      else if (name == "stderr") std::cerr << arg << '\n' << std::flush;
      else if (name == "bad") std::cout << "this line is not JSON\n" << std::flush;
      else if (name == "badutf8") std::cout << R"({"type":"assistant","message":{"content":[{"type":"text","text":"caf)" "\xe9" R"("}]}})" "\n" << std::flush;
      else if (name == "exit") std::exit(std::atoi(arg.c_str()));
      else if (name == "signal") ::raise(std::atoi(arg.c_str()));
      else if (name == "delay") std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(arg.c_str())));
      else if (name == "init") init();
      else if (name == "noresult") result = false;
      else if (name == "mcp") call_mcp_tool(servers, first, rest);
    }
    if (!any) {
      const auto last_break = text.rfind('\n');
      emit_content("assistant", text_block(chat ? "stand-in heard: " + text.substr(last_break + 1) : "NOOP"));
    }
    if (!result) return;
    Value m = Value::object();
    m.set("type", "result");
    m.set("subtype", subtype);
    m.set("is_error", failed);
    m.set("total_cost_usd", cost);
    m.set("result", result_text);
    m.set("permission_denials", std::move(denials));
    emit(m);
  }
};

int run_session(int argc, char** argv, const Value& config) {
  if (const Value* at_start = at(config, "session", "stderrAtStart"); at_start && at_start->is_string())
    std::cerr << at_start->as_string() << '\n' << std::flush;
  if (const Value* code = at(config, "session", "exitAtStart"); code && code->is_number())
    return static_cast<int>(int_or(code, 0));
  Session session{config, mcp_servers(option_after(argc, argv, "--mcp-config"))};
  const Value* init = at(config, "session", "init");
  if (!init || flag(init)) session.init();
  for (std::string line; std::getline(std::cin, line);) {
    Value entry = Value::object();
    entry.set("line", line);
    record(entry);
    auto message = velnor::json::parse(line);
    if (!message) continue;
    const Value* content = at(*message, "message", "content");
    if (!content || !content->is_array() || content->as_array().empty()) continue;
    session.turn(text_or(content->as_array().front().find("text"), ""));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const Value fds = open_descriptors();
  g_folder = fs::path(argv[0]).parent_path();
  record_start(argc, argv, fds);
  const Value config = config_value();
  std::vector<std::string_view> args(argv + 1, argv + argc);
  auto has = [&](std::string_view a) { return std::find(args.begin(), args.end(), a) != args.end(); };
  if (has("--version")) return answer_version(config);
  if (has("--input-format")) return run_session(argc, argv, config);
  if (has("-p")) return answer_self_test(config);
  std::cerr << "stand-in: nothing to do\n";
  return 2;
}
