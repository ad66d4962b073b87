/*
 * Drives the application page through the WebDriver session by running scripts inside the window.
 * It seeds local storage and navigates, installs a text recorder and an event listener whose
 * results stay in window globals, dispatches page events, and reads the update cycles' check
 * counters from the root element's dataset. Readers poll every 100 ms and turn script failures
 * into empty or false results, so a page in the middle of being replaced reads as not ready rather
 * than as an error. record_texts and listen must run before the changes or events they should
 * catch, and calling either again for the same element or event starts its list afresh.
 */
#include "e2e/page_probe.h"

#include <algorithm>

namespace orvane::e2e {
namespace {

// Starts with the element's text at the time. A text set with textContent
// replaces the element's children, so the later texts come from the added
// nodes: two changes in one task are both kept.
constexpr const char* kRecordTexts = R"(
  const [css] = arguments;
  const element = document.querySelector(css);
  if (!element) throw new Error('no element ' + css);
  window.__recordedTexts = window.__recordedTexts || {};
  const texts = window.__recordedTexts[css] = [element.textContent];
  new MutationObserver((records) => {
    for (const record of records) {
      for (const node of record.addedNodes) texts.push(node.textContent);
    }
  }).observe(element, {childList: true, subtree: true});
)";

// Run with await_script because registering the listener goes through the bridge's asynchronous
// invoke; the callback keeps only each message's payload, in arrival order, under
// window.__heard[event].
constexpr const char* kListen = R"(
  const [event] = arguments;
  const bridge = window.__ORVANE_BRIDGE__;
  window.__heard = window.__heard || {};
  const heard = window.__heard[event] = [];
  const handler = bridge.registerCallback((message) => heard.push(message.payload), false);
  await bridge.invoke('core:event|listen', {event, target: {kind: 'Any'}, handler});
)";

}  // namespace

Status PageProbe::open_application(bool signed_in) {
  // The business code is stored in both modes; signed_in adds the token, uid and bi entries, and
  // the view awaited below switches from the sign-in view to the home view to match.
  Json entries = {{"orvane.businessCode", "0042"}};
  if (signed_in) entries.update({{"token", "test-token"}, {"uid", "7"}, {"bi", "3"}});
  // Written before navigating, so the entries are already in local storage when index.html loads.
  auto stored = session_.execute("for (const [k, v] of Object.entries(arguments[0])) localStorage.setItem(k, v);",
                                 Json::array({entries}));
  if (!stored) return make_error(stored.error());
  if (Status opened = session_.navigate(std::string(PROGRAM_ORIGIN) + "/index.html"); !opened) return opened;
  const std::string view = signed_in ? "#home-view" : "#sign-in-view";
  // Waits up to 60 s for the view element; the selector is pasted into the script text between
  // single quotes, so it must not contain one.
  if (!wait_for("return document.querySelector('" + view + "') !== null;", std::chrono::seconds(60)))
    return make_error("the application did not show " + view);
  return {};
}

bool PageProbe::wait_for(const std::string& script, std::chrono::milliseconds timeout) {
  return wait_until(
      [&] {
        auto value = session_.execute(script);
        // Only a result equal to true counts; an execution error reads as false, so polling just
        // goes on until the timeout.
        return value.ok() && *value == true;
      },
      timeout, std::chrono::milliseconds(100));
}

Json PageProbe::value_of(const std::string& script, const Json& args) {
  auto value = session_.execute(script, args);
  return value.ok() ? *value : Json();
}

Status PageProbe::record_texts(const std::string& css) {
  auto started = session_.execute(kRecordTexts, Json::array({css}));
  if (!started) return make_error(started.error());
  return {};
}

std::vector<std::string> PageProbe::recorded_texts(const std::string& css) {
  // An element that was never recorded gives an empty list instead of an error.
  auto value = session_.execute("return (window.__recordedTexts || {})[arguments[0]] || [];", Json::array({css}));
  const Json texts = value.ok() ? *value : Json::array();
  std::vector<std::string> out;
  // Non-string entries are kept as their JSON text, so each recorded change still has exactly one
  // entry at its index.
  for (const auto& text : texts) out.push_back(text.is_string() ? text.get<std::string>() : text.dump());
  return out;
}

bool PageProbe::wait_for_text(const std::string& css, const std::string& text, std::chrono::milliseconds timeout) {
  return wait_until(
      [&] {
        const auto texts = recorded_texts(css);
        // Whole-text match, so a text that only starts with `text` does not count.
        return std::find(texts.begin(), texts.end(), text) != texts.end();
      },
      timeout, std::chrono::milliseconds(100));
}

Status PageProbe::listen(const std::string& event) {
  auto listening = session_.await_script(kListen, Json::array({event}));
  if (!listening) return make_error(listening.error());
  return {};
}

Json PageProbe::heard(const std::string& event) {
  auto value = session_.execute("return (window.__heard || {})[arguments[0]] || [];", Json::array({event}));
  // An event never listened to gives an empty array, as does a failing script.
  return value.ok() ? *value : Json::array();
}

Status PageProbe::dispatch(const std::string& event, const Json& detail) {
  // The event is fired on window with `detail` passed as a script argument, so its contents need
  // no quoting inside the script.
  auto sent = session_.execute("window.dispatchEvent(new CustomEvent(arguments[0], {detail: arguments[1]}));",
                               Json::array({event, detail}));
  if (!sent) return make_error(sent.error());
  return {};
}

std::optional<PageProbe::CheckCounts> PageProbe::check_counts(const std::string& cycle) {
  // The dataset keys are the cycle name followed by ChecksStarted and ChecksEnded, so "native"
  // reads dataset.nativeChecksStarted; Number turns a missing attribute into NaN, which is not an
  // integer once returned, and the check below then gives nullopt.
  const Json counts = value_of(
      "const data = document.documentElement.dataset;"
      "return [data[arguments[0] + 'ChecksStarted'], data[arguments[0] + 'ChecksEnded']].map(Number);",
      Json::array({cycle}));
  if (!counts.is_array() || counts.size() != 2 || !counts[0].is_number_integer() || !counts[1].is_number_integer())
    return std::nullopt;
  return CheckCounts{counts[0].get<int>(), counts[1].get<int>()};
}

bool PageProbe::at_rest(const std::string& cycle, int answered) {
  const auto counts = check_counts(cycle);
  // started == ended means no check is in flight, and ended >= answered means enough answers came:
  // started 2, ended 2 with answered 1 is at rest, while started 3, ended 2 is not.
  return counts && counts->ended >= answered && counts->started == counts->ended;
}

bool PageProbe::wait_for_rest(const std::string& cycle, int answered, std::chrono::milliseconds timeout) {
  return wait_until([&] { return at_rest(cycle, answered); }, timeout, std::chrono::milliseconds(100));
}

}  // namespace orvane::e2e
