// A page whose web process keeps ending: loaded again after a loss, until
// three losses come within 30 seconds; then the shell's own page, which
// offers to try again, is shown instead.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "shell/inspector_toggles.h"
#include "shell/process_losses.h"
#include "shell/shell.h"
#include "support/shell/in_process_runtime.h"
#include "test_context.h"

namespace orvane::shell {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Loss times as offsets from the first loss, and for each one whether reload_after_loss must say
// to reload.
struct LossCase {
  const char* name;
  std::vector<std::chrono::milliseconds> losses;  // since the first
  std::vector<bool> reloads;
};

TEST(ProcessLosses, ThreeLossesWithinThirtySecondsStopTheReloads) {
  // The third loss inside 30 seconds stops reloads: 0, 10 and 29 999 ms give false for the third,
  // while 30 000 ms gives true; after 62 s of quiet the count starts over.
  const LossCase cases[] = {
      {"two quick losses", {0ms, 10ms}, {true, true}},
      {"the third within 30 s", {0ms, 10ms, 29'999ms}, {true, true, false}},
      {"the third just after 30 s", {0ms, 10ms, 30'000ms}, {true, true, true}},
      {"every later quick loss", {0ms, 1ms, 2ms, 3ms, 4ms}, {true, true, false, false, false}},
      {"a quiet period in between",
       {0ms, 1ms, 2ms, 62'000ms, 62'001ms, 62'002ms},
       {true, true, false, true, true, false}},
      {"a slow but steady loss", {0ms, 20'000ms, 40'000ms, 60'000ms, 80'000ms}, {true, true, true, true, true}},
  };
  for (const auto& c : cases) {
    // Each case gets its own ProcessLosses and a clock it controls through now, so no real time
    // passes.
    Clock::time_point now{};
    ProcessLosses losses([&] { return now; });
    std::vector<bool> reloads;
    for (auto at : c.losses) {
      // The fake time is set before each call, so the object sees every loss at its offset.
      now = Clock::time_point{} + at;
      reloads.push_back(losses.reload_after_loss());
    }
    EXPECT_EQ(reloads, c.reloads) << c.name;
  }
}

// Decodes each %XX as one hex byte and copies anything else; a % with fewer than two characters
// after it is copied as is.
std::string percent_decoded(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

TEST(ProcessLosses, TheStoppedPageSaysSoAndLinksToTheStartPage) {
  // Both the product name and the URL hold characters that must be escaped as HTML and again in
  // the data URL.
  const std::string url = stopped_page_url("Orvane <test>", "orvane://localhost/a.html?x=1&y=\"2\"");
  const std::string prefix = "data:text/html;charset=utf-8,";
  ASSERT_EQ(url.rfind(prefix, 0), 0u) << url;
  // None of space, <, >, " or # may appear raw after the prefix.
  EXPECT_EQ(url.find_first_of(" <>\"#", prefix.size()), std::string::npos) << "not fully percent-encoded";
  const std::string page = percent_decoded(url.substr(prefix.size()));
  EXPECT_NE(page.find("<title>Orvane &lt;test&gt;</title>"), std::string::npos) << page;
  EXPECT_NE(page.find("The page stopped responding"), std::string::npos) << page;
  // The & and " in the start URL come out as &amp; and &quot; inside the href.
  EXPECT_NE(page.find(R"(<a id="try-again" href="orvane://localhost/a.html?x=1&amp;y=&quot;2&quot;">Try again</a>)"),
            std::string::npos)
      << page;
  EXPECT_EQ(page.find("<script"), std::string::npos) << "the page must work under any content security policy";
}

TEST(WebProcessLoss, TheThirdQuickLossShowsTheStoppedPageInsteadOfReloading) {
  AppContext context = testing::test_context();
  testing::InProcessApp app(testing::builder_with_scheme(), context);
  auto& runtime = app.runtime();
  const std::string start = "orvane://localhost/index.html";
  // Two losses in a row both reload the start page.
  runtime.lose_web_process("main");
  runtime.lose_web_process("main");
  // An empty job run on the UI side is used as a barrier before the recorded reloads are read.
  runtime.on_ui([] {});
  EXPECT_EQ(runtime.reloads("main"), (std::vector<std::string>{start, start}));

  runtime.lose_web_process("main");
  runtime.on_ui([] {});
  auto reloads = runtime.reloads("main");
  ASSERT_EQ(reloads.size(), 3u);
  // The third quick loss loads the stopped page built from the product name and the start URL.
  EXPECT_EQ(reloads[2], stopped_page_url(context.product_name, start));

  // Lost while showing the stopped page: it stays.
  runtime.lose_web_process("main");
  runtime.on_ui([] {});
  // A fourth loss while the stopped page shows leaves that page as the last recorded load.
  EXPECT_EQ(runtime.reloads("main").back(), reloads[2]);
}

// --- the inspector ---

using Step = InspectorToggles::Step;

// toggle returns what to ask of the engine now, on_state reports the engine's state, and each
// toggle's callback runs once the change settles; 100 toggles from closed want it closed again in
// the end.
TEST(InspectorToggles, TogglesInFlightAreAppliedInOrderAgainstOneInspector) {
  InspectorToggles toggles;
  int done = 0;
  auto count = [&] { ++done; };
  EXPECT_EQ(toggles.toggle(count), Step::open);
  // While the engine opens it, the other 99 only flip what is wanted.
  for (int i = 0; i < 99; ++i) EXPECT_EQ(toggles.toggle(count), Step::none);
  // False while opening is not the awaited state, so it changes nothing and runs no callbacks.
  EXPECT_EQ(toggles.on_state(false), Step::none) << "no news while it opens";
  EXPECT_EQ(done, 0);
  // Open has arrived, but an even count of toggles wants it closed, so a close is asked for and
  // the callbacks keep waiting.
  EXPECT_EQ(toggles.on_state(true), Step::close);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(toggles.on_state(false), Step::none);
  EXPECT_EQ(done, 100);

  // One more opens it; the next one closes it again.
  EXPECT_EQ(toggles.toggle(count), Step::open);
  EXPECT_EQ(toggles.on_state(true), Step::none);
  EXPECT_EQ(done, 101);
  EXPECT_EQ(toggles.toggle(count), Step::close);
  EXPECT_EQ(toggles.on_state(false), Step::none);
  EXPECT_EQ(done, 102);
}

// Three toggles from closed want it open, which the first open already gives, so all three finish
// when it arrives.
TEST(InspectorToggles, ThreeTogglesInFlightLeaveItOpen) {
  InspectorToggles toggles;
  int done = 0;
  EXPECT_EQ(toggles.toggle([&] { ++done; }), Step::open);
  EXPECT_EQ(toggles.toggle([&] { ++done; }), Step::none);
  EXPECT_EQ(toggles.toggle([&] { ++done; }), Step::none);
  EXPECT_EQ(toggles.on_state(true), Step::none);
  EXPECT_EQ(done, 3);
}

// on_state also records changes the user makes without toggle, and the next toggle starts from
// that state.
TEST(InspectorToggles, TheUsersOwnChangeIsTheStateToToggleFrom) {
  InspectorToggles toggles;
  int done = 0;
  EXPECT_EQ(toggles.toggle([&] { ++done; }), Step::open);
  EXPECT_EQ(toggles.on_state(true), Step::none);
  // The user closes the inspector's window: the next toggle opens it.
  EXPECT_EQ(toggles.on_state(false), Step::none);
  EXPECT_EQ(toggles.toggle([&] { ++done; }), Step::open);
  EXPECT_EQ(toggles.on_state(true), Step::none);
  // The user opened it from the page: the next toggle closes it.
  InspectorToggles opened;
  EXPECT_EQ(opened.on_state(true), Step::none);
  EXPECT_EQ(opened.toggle([&] { ++done; }), Step::close);
  EXPECT_EQ(done, 2);
}

// on_abandoned runs every waiting callback and takes its argument as the engine's state.
TEST(InspectorToggles, AChangeThatTheEngineAbandonsEndsTheWaitingToggles) {
  InspectorToggles toggles;
  int done = 0;
  EXPECT_EQ(toggles.toggle([&] { ++done; }), Step::open);
  EXPECT_EQ(toggles.toggle([&] { ++done; }), Step::none);
  EXPECT_EQ(toggles.toggle([&] { ++done; }), Step::none);
  toggles.on_abandoned(false);
  EXPECT_EQ(done, 3);
  // The next toggle starts from the engine's state.
  EXPECT_EQ(toggles.toggle([&] { ++done; }), Step::open);
}

}  // namespace
}  // namespace orvane::shell
