/*
 * Drives WebKitWebDriver over its HTTP interface. DriverProcess::start launches the driver on a
 * free loopback port and polls /status until it reports ready. WebDriverSession opens a session
 * there and then sends each command as an HTTP request under the session's base address. Commands
 * other than end go through command(), which refuses to run once id_ is empty, and through
 * parse_reply, which turns the reply's "value" into a result or an error. Only one object at a
 * time holds the session: moves take id_ and leave the source empty, and the destructor ends
 * whatever session is still held. Scripts that must wait run through await_script, which wraps
 * them for the driver's asynchronous execute, bounded by the script timeout that open sets.
 */
#include "e2e/webdriver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>

#include "e2e/http_client.h"

namespace orvane::e2e {
namespace {

constexpr const char* kElementKey = "element-6066-11e4-a52e-4f735466cecf";
constexpr std::chrono::milliseconds kCommandTimeout{120000};
// A script hanging past 100 s is ended by the driver, which sends an error reply 20 s before the
// 120 s HTTP wait of a command would give up, so the test sees the driver's own message.
constexpr std::chrono::milliseconds kScriptTimeout{100000};

}  // namespace

// The port field is zero from the value initialisation, so bind lets the kernel pick a port and
// getsockname reads it back; closing the socket frees the port again for the driver.
Result<int> free_loopback_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return make_error("could not open a socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  ::close(fd);
  if (!ok) return make_error("could not find a free loopback port");
  return static_cast<int>(ntohs(address.sin_port));
}

namespace {

Result<Json> parse_reply(const std::string& what, const HttpReply& reply) {
  // Parsing without exceptions turns text that is not JSON into a discarded value, which the next
  // line reports as an unreadable reply.
  Json parsed = Json::parse(reply.body, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("value"))
    return make_error(what + ": unreadable reply (HTTP " + std::to_string(reply.status) + "): " + reply.body);
  const Json& value = parsed["value"];
  // For example, HTTP 404 with a value holding error "no such element" and a message becomes
  // "/element: no such element: " followed by that message.
  if (reply.status >= 400 || (value.is_object() && value.contains("error"))) {
    std::string error = value.value("error", std::string("error"));
    std::string message = value.value("message", std::string());
    return make_error(what + ": " + error + (message.empty() ? "" : ": " + message));
  }
  return value;
}

Result<std::vector<std::uint8_t>> decode_base64(const std::string& text) {
  // Every 4 characters of base64 decode to at most 3 bytes; the 3 extra bytes are slack for input
  // that is not a multiple of 4.
  std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
  int length =
      EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (length < 0) return make_error("screenshot is not valid base64");
  // EVP_DecodeBlock counts the padding as data.
  size_t padding = 0;
  // For example, "AAAAAA==" decodes to a length of 6; the two "=" are counted and subtracted,
  // which leaves 4 bytes.
  for (auto it = text.rbegin(); it != text.rend() && *it == '='; ++it) ++padding;
  bytes.resize(static_cast<size_t>(length) - padding);
  return bytes;
}

}  // namespace

Result<DriverProcess> DriverProcess::start(const Environment& env, const std::filesystem::path& log_file,
                                           const std::string& target) {
  std::string last_error = "WebKitWebDriver did not start";
  // A port found free can be taken before the driver binds it: try again on another.
  for (int attempt = 0; attempt < 3; ++attempt) {
    auto port = free_loopback_port();
    if (!port) return make_error(port.error());
    ProcessOptions options;
    options.argv = {"WebKitWebDriver", "--port=" + std::to_string(*port), "--host=127.0.0.1"};
    if (!target.empty()) options.argv.push_back("--target=" + target);
    options.env = env;
    options.stdout_file = log_file;
    // The driver's stderr goes to a separate file next to the log, named after it with ".err"
    // added.
    options.stderr_file = log_file.string() + ".err";
    auto process = ChildProcess::start(options);
    if (!process) return make_error(process.error());
    std::string url = "http://127.0.0.1:" + std::to_string(*port);
    bool ready = wait_until(
        [&] {
          // If the driver has exited there is nothing left to wait for, so the wait stops here and
          // the check below it rejects the process.
          if (!process->running()) return true;
          auto reply = http_request("GET", url + "/status", "", std::chrono::milliseconds(1000));
          if (!reply) return false;
          auto value = parse_reply("status", *reply);
          return value.ok() && value->value("ready", false);
        },
        std::chrono::milliseconds(60000), std::chrono::milliseconds(50));
    if (ready && process->running()) return DriverProcess(std::move(process.value()), url);
    last_error = "WebKitWebDriver did not become ready on " + url;
  }
  return make_error(last_error);
}

Result<WebDriverSession> WebDriverSession::create(const std::string& driver_url, const std::string& binary,
                                                  const std::vector<std::string>& args) {
  return open(
      driver_url,
      {{"capabilities", {{"alwaysMatch", {{"webkitgtk:browserOptions", {{"binary", binary}, {"args", args}}}}}}}},
      kCommandTimeout);
}

Result<WebDriverSession> WebDriverSession::attach(const std::string& driver_url, std::chrono::milliseconds timeout) {
  // Sends no browser options, unlike create, and lets the caller choose how long to wait for the
  // session.
  return open(driver_url, {{"capabilities", Json::object()}}, timeout);
}

Result<WebDriverSession> WebDriverSession::open(const std::string& driver_url, const Json& capabilities,
                                                std::chrono::milliseconds timeout) {
  auto reply = http_request("POST", driver_url + "/session", capabilities.dump(), timeout);
  if (!reply) return make_error(reply.error());
  auto value = parse_reply("new session", *reply);
  if (!value) return make_error(value.error());
  std::string id = value->value("sessionId", std::string());
  // A reply without a session id is an error, and the reply's body is included in the message.
  if (id.empty()) return make_error("new session: no session id in " + reply->body);
  WebDriverSession session(driver_url + "/session/" + id, id);
  // Scripts wait for the page, which a busy machine makes slow; the driver's
  // own limit (30 s) is raised, and stays below that of a command.
  if (Status set = session.set_script_timeout(kScriptTimeout); !set) return make_error(set.error());
  return session;
}

WebDriverSession::WebDriverSession(WebDriverSession&& other) noexcept
    : base_(std::move(other.base_)), id_(std::move(other.id_)) {
  // Emptying the source's id keeps the source's destructor from ending the session that this
  // object now holds.
  other.id_.clear();
}

WebDriverSession& WebDriverSession::operator=(WebDriverSession&& other) noexcept {
  if (this != &other) {
    // Any session this object already holds is ended before the other one's is taken over, so it
    // is not left open.
    end_quietly();
    base_ = std::move(other.base_);
    id_ = std::move(other.id_);
    other.id_.clear();
  }
  return *this;
}

WebDriverSession::~WebDriverSession() { end_quietly(); }

// For the destructor and assignment: a session that cannot be ended (the
// driver is gone, or memory ran out) is left to the driver's exit.
void WebDriverSession::end_quietly() noexcept {
  try {
    (void)end();
  } catch (...) {
    // Clearing the id here means that nothing later tries to end the session again.
    id_.clear();
  }
}

Status WebDriverSession::close_window() {
  auto value = command("DELETE", "/window");
  if (!value) return make_error(value.error());
  return {};
}

Status WebDriverSession::end() {
  if (id_.empty()) return {};
  // The id is cleared before the request, so a failed DELETE is not retried, and the destructor
  // does not send another one.
  id_.clear();
  auto reply = http_request("DELETE", base_, "", kCommandTimeout);
  if (!reply) return make_error(reply.error());
  auto value = parse_reply("delete session", *reply);
  if (!value) return make_error(value.error());
  return {};
}

Result<Json> WebDriverSession::command(const char* method, const std::string& path, const Json& body) {
  if (id_.empty()) return make_error(path + ": the session has ended");
  // Only POST sends a body, and a POST without one sends {}; GET and DELETE send an empty body.
  std::string text = std::string(method) == "POST" ? (body.is_null() ? Json::object() : body).dump() : "";
  auto reply = http_request(method, base_ + path, text, kCommandTimeout);
  if (!reply) return make_error(reply.error());
  return parse_reply(path, *reply);
}

std::string WebDriverSession::element_path(const ElementId& element, const std::string& what) const {
  // For example, element "abc" with "text" gives "/element/abc/text"; an empty what gives
  // "/element/abc".
  return "/element/" + element + (what.empty() ? "" : "/" + what);
}

Status WebDriverSession::navigate(const std::string& url) {
  auto value = command("POST", "/url", {{"url", url}});
  if (!value) return make_error(value.error());
  return {};
}

Status WebDriverSession::refresh() {
  auto value = command("POST", "/refresh");
  if (!value) return make_error(value.error());
  return {};
}

Result<std::string> WebDriverSession::current_url() {
  auto value = command("GET", "/url");
  if (!value) return make_error(value.error());
  return value->get<std::string>();
}

Result<ElementId> WebDriverSession::find_element(const std::string& css) {
  auto value = command("POST", "/element", {{"using", "css selector"}, {"value", css}});
  if (!value) return make_error(value.error());
  // The id is read from the reply object under kElementKey; if the key is missing, the result is
  // an empty id.
  return value->value(kElementKey, std::string());
}

Result<std::vector<ElementId>> WebDriverSession::find_elements(const std::string& css) {
  auto value = command("POST", "/elements", {{"using", "css selector"}, {"value", css}});
  if (!value) return make_error(value.error());
  std::vector<ElementId> elements;
  for (const auto& element : *value) elements.push_back(element.value(kElementKey, std::string()));
  return elements;
}

Result<std::string> WebDriverSession::element_text(const ElementId& element) {
  auto value = command("GET", element_path(element, "text"));
  if (!value) return make_error(value.error());
  return value->get<std::string>();
}

Result<Json> WebDriverSession::element_attribute(const ElementId& element, const std::string& name) {
  return command("GET", element_path(element, "attribute/" + name));
}

Result<Json> WebDriverSession::element_property(const ElementId& element, const std::string& name) {
  return command("GET", element_path(element, "property/" + name));
}

Result<bool> WebDriverSession::element_displayed(const ElementId& element) {
  auto value = command("GET", element_path(element, "displayed"));
  if (!value) return make_error(value.error());
  return value->get<bool>();
}

Status WebDriverSession::send_keys(const ElementId& element, const std::string& text) {
  auto value = command("POST", element_path(element, "value"), {{"text", text}});
  if (!value) return make_error(value.error());
  return {};
}

Status WebDriverSession::click(const ElementId& element) {
  auto value = command("POST", element_path(element, "click"));
  if (!value) return make_error(value.error());
  return {};
}

Result<Json> WebDriverSession::execute(const std::string& script, const Json& args) {
  return command("POST", "/execute/sync", {{"script", script}, {"args", args}});
}

Result<Json> WebDriverSession::execute_async(const std::string& script, const Json& args) {
  return command("POST", "/execute/async", {{"script", script}, {"args", args}});
}

Result<Json> WebDriverSession::await_script(const std::string& body, const Json& args) {
  // A rejection comes back as {ok:false}, so the test sees the page's error text.
  std::string script =
      "const done = arguments[arguments.length - 1];\n"
      "const args = Array.prototype.slice.call(arguments, 0, arguments.length - 1);\n"
      "(async function () {\n" +
      body +
      "\n}).apply(null, args).then(\n"
      "  (v) => done({ok: true, value: v === undefined ? null : v}),\n"
      "  (e) => done({ok: false, rejection: String(e && e.message !== undefined ? e.message : e)}));";
  // The driver adds a callback as the last argument; the wrapper calls it with the outcome, and
  // the other arguments are handed to the body as args.
  auto value = execute_async(script, args);
  if (!value) return make_error(value.error());
  // A reply without an ok member counts as failed, and the rejection text becomes the error, or
  // "script failed" if there is none.
  if (!value->value("ok", false)) return make_error(value->value("rejection", std::string("script failed")));
  return (*value)["value"];
}

Result<Json> WebDriverSession::invoke(const std::string& name, const Json& args) {
  // The bridge call is made inside the page: args[0] is the name and args[1] carries the call's
  // own arguments.
  return await_script("return await window.__ORVANE_BRIDGE__.invoke(args[0], args[1]);", Json::array({name, args}));
}

Status WebDriverSession::set_script_timeout(std::chrono::milliseconds timeout) {
  auto value = command("POST", "/timeouts", {{"script", timeout.count()}});
  if (!value) return make_error(value.error());
  return {};
}

Status WebDriverSession::wait_for_paint() {
  // The second frame callback runs only after the frame asked for by the first one has been
  // produced, so at least one render has happened since this call.
  auto value = await_script("await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));");
  if (!value) return make_error(value.error());
  return {};
}

Result<std::vector<std::uint8_t>> WebDriverSession::screenshot_png() {
  auto value = command("GET", "/screenshot");
  if (!value) return make_error(value.error());
  if (!value->is_string()) return make_error("screenshot: no image in the reply");
  // The driver returns the PNG as base64 text, which is decoded here into raw bytes.
  return decode_base64(value->get<std::string>());
}

Status WebDriverSession::save_screenshot(const std::filesystem::path& file) {
  auto png = screenshot_png();
  if (!png) return make_error(png.error());
  // Truncating replaces any older file, and the stream state is checked after the write so that a
  // failed open or write is reported.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  if (!out) return make_error("could not write " + file.string());
  return {};
}

}  // namespace orvane::e2e
