// The start page in the real window: pairing, switching business, the code
// field and the hand-over to the application. Each case runs in the test
// build of the program, and also as a bare page in WebKit's MiniBrowser
// served from loopback, which tells a fault of the page from one of the
// program that serves it.
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "e2e/harness.h"
#include "e2e/loopback_server.h"
#include "e2e/png_image.h"

namespace orvane::e2e {
namespace {

using namespace std::chrono_literals;

constexpr const char* kEnter = "\xEE\x80\x87";  // WebDriver's Enter key (U+E007)
// The local storage key under which the page keeps the business code; the tests seed it, clear it
// and read it back under this name.
constexpr const char* kCodeKey = "orvane.businessCode";
// Upper bound for waiting on a hand-over or on the mark image; a busy machine can take many
// seconds to load a page in either window.
constexpr auto kSettle = 60s;

// Binary mode keeps the bytes unchanged, so the loopback server serves the page and the PNG mark
// exactly as they are on disk.
std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Loads the start page's own bytes into a same-origin frame in two writes:
// first the head, then the body. Tells whether the head already hid the
// form (before the form exists), whether the form is hidden once the whole
// page, with its decision to move on, has run, and what the page's timers do
// when the hand-over is stopped. The frame is removed before its own
// redirect can load anything.
constexpr const char* kHiddenFormProbe = R"(
  const response = await fetch('/native/setup.html', {cache: 'no-store'});
  const source = await response.text();
  const cut = source.indexOf('<body');
  const frame = document.createElement('iframe');
  document.body.appendChild(frame);
  const doc = frame.contentDocument;
  doc.open();
  // Timers the page sets are held here, so the safety timer can be run at once.
  const timers = [];
  frame.contentWindow.setTimeout = (fn, ms) => { timers.push({fn, ms}); return timers.length; };
  doc.write(source.slice(0, cut));
  const hiddenByHead = doc.documentElement.classList.contains('orvane-checking');
  const formBeforeBody = doc.getElementById('setup') !== null;
  doc.write(source.slice(cut));
  const form = doc.getElementById('setup');
  const formDisplay = form ? frame.contentWindow.getComputedStyle(form).display : 'missing';
  frame.contentWindow.stop();  // as if the hand-over were blocked
  const delays = timers.map((t) => t.ms);
  timers.forEach((t) => t.fn());
  const shownAfterTimers = !doc.documentElement.classList.contains('orvane-checking') &&
      frame.contentWindow.getComputedStyle(form).display !== 'none';
  frame.remove();
  return {hiddenByHead, formBeforeBody, formDisplay, delays, shownAfterTimers};
)";

// One window a parameterised case runs in; name becomes the suffix of the test's name and is what
// PrintTo prints.
struct Target {
  const char* name;
  bool program;  // false: the bare page in MiniBrowser
};

// GoogleTest finds this overload by argument lookup and prints the parameter by its name in
// failure messages, instead of dumping the struct's bytes.
void PrintTo(const Target& target, std::ostream* out) { *out << target.name; }

// Starts either the program or MiniBrowser on a loopback server, and records in origin_ where the
// start page lives, so that every helper below builds and compares addresses the same way for both
// windows.
class StartPageFixture {
 protected:
  // Returns an empty text when started, else why the test cannot run.
  std::string start(bool program) {
    // The program serves the page itself under its own scheme, so no loopback server is started on
    // this path.
    if (program) {
      // "skip" is a fixed reply that SetUp turns into GTEST_SKIP; every other non-empty reply is
      // an error that fails set-up.
      if (!std::filesystem::exists(test_program())) return "skip";
      origin_ = "orvane://localhost";
      auto app = AppUnderTest::start(profile_, test_program());
      if (!app) return app.error();
      app_.emplace(std::move(app.value()));
      return {};
    }
    // The real setup.html from the web folder, plus a small /index.html; the tests only check that
    // its address is reached, never its content.
    std::map<std::string, Page> pages = {
        {"/native/setup.html", {"text/html; charset=utf-8", read_text(web_public_folder() / "native/setup.html")}},
        {"/index.html", {"text/html; charset=utf-8", "<!doctype html><title>workspace</title><p>workspace</p>"}},
    };
    auto mark = web_public_folder() / "brand/orvane/mark.png";
    // The mark is served only if the file exists; the form test checks only the path in the
    // image's src, which does not need the file.
    if (std::filesystem::exists(mark)) pages["/brand/orvane/mark.png"] = {"image/png", read_text(mark)};
    server_.emplace(std::move(pages));
    origin_ = server_->url("");
    // MiniBrowser runs in the same test profile as the program would, and shows whatever the
    // session navigates it to.
    auto app = AppUnderTest::start(profile_, minibrowser());
    if (!app) return app.error();
    app_.emplace(std::move(app.value()));
    return {};
  }

  WebDriverSession& session() { return app_->session(); }
  // Addresses are compared exactly, so url("/native/setup.html") differs from the same page with
  // "?switch=1" or any other query.
  std::string url(const std::string& path) const { return origin_ + path; }

  void open_start_page(const std::string& query = "") {
    ASSERT_TRUE(session().navigate(url("/native/setup.html" + query)).ok());
  }

  // Sets (string) or removes (null) keys of the origin's local storage.
  void seed(const Json& entries) {
    // The script runs in whatever page is open, so it writes the local storage of the current
    // origin; callers open the start page first so that the keys land where the page reads them. A
    // Json null reaches the script as null and removes the key.
    auto done = session().execute(
        "for (const [k, v] of Object.entries(arguments[0])) {"
        "  if (v === null) localStorage.removeItem(k); else localStorage.setItem(k, v); }",
        Json::array({entries}));
    ASSERT_TRUE(done.ok()) << done.error();
  }

  // Returns an object with one member per key, null where the key is absent; if the script fails,
  // a failure is recorded and a null Json is returned, which fails any comparison made with it.
  Json stored(const std::vector<std::string>& keys) {
    auto values =
        session().execute("const out = {}; for (const k of arguments[0]) out[k] = localStorage.getItem(k); return out;",
                          Json::array({keys}));
    EXPECT_TRUE(values.ok()) << values.error();
    return values.ok() ? *values : Json();
  }

  // An error becomes a text in parentheses, so it can be printed next to a failed wait and never
  // equals a real address.
  std::string url_now() {
    auto now = session().current_url();
    return now.ok() ? *now : "(" + now.error() + ")";
  }

  bool reaches(const std::string& path) {
    return wait_until([&] { return url_now() == url(path); }, kSettle);
  }

  Result<std::string> text_of(const std::string& css) {
    auto element = session().find_element(css);
    if (!element) return make_error(element.error());
    return session().element_text(*element);
  }

  Result<Json> script(const std::string& body) { return session().execute(body); }

  // The case with nothing typed reaches this point with an empty text, and then no element lookup
  // or key command is sent.
  void type_into_field(const std::string& keys) {
    if (keys.empty()) return;
    auto field = session().find_element("#business-code");
    ASSERT_TRUE(field.ok()) << field.error();
    ASSERT_TRUE(session().send_keys(*field, keys).ok());
  }

  // Typed text lives in the input's value property, not in its element text, so it is read with a
  // script.
  Json field_value() {
    auto value = script("return document.getElementById('business-code').value;");
    EXPECT_TRUE(value.ok()) << value.error();
    return value.ok() ? *value : Json();
  }

  // The form counts as shown only if all three hold: the page is still exactly at its own address
  // with no query, the code field is displayed, and the root no longer has the orvane-checking
  // class. The ASSERTs here return only from this helper, not from the calling test.
  void expect_form_shown() {
    auto now = session().current_url();
    ASSERT_TRUE(now.ok()) << now.error();
    EXPECT_EQ(*now, url("/native/setup.html")) << "the start page moved on";
    auto field = session().find_element("#business-code");
    ASSERT_TRUE(field.ok()) << field.error();
    auto displayed = session().element_displayed(*field);
    EXPECT_TRUE(displayed.ok() && *displayed);
    EXPECT_EQ(script("return document.documentElement.classList.contains('orvane-checking');").value(), false);
  }

  // Members are destroyed in reverse order, so app_ stops first, then server_, and the profile the
  // window used goes last.
  TestProfile profile_;
  std::optional<LoopbackServer> server_;
  std::optional<AppUnderTest> app_;
  std::string origin_;
};

// Each TEST_P below runs once for each Target in the instantiation: once in the program and once
// as the bare page.
class StartPageTest : public StartPageFixture, public ::testing::TestWithParam<Target> {
 protected:
  void SetUp() override {
    std::string why = start(GetParam().program);
    // A missing test program is the only reason to skip; any other reason from start() fails the
    // case in set-up.
    if (why == "skip") GTEST_SKIP() << "the test build of the program is not built yet";
    ASSERT_TRUE(why.empty()) << why;
  }
};

TEST_P(StartPageTest, StoredCodeDecidesBetweenFormAndWorkspace) {
  struct Case {
    Json code;  // null: nothing stored
    bool moves_on;
  };
  // Four digits move on, even with spaces or a tab around them (" 0042\t"). Two digits, letters,
  // five digits, an empty text and no stored key all keep the form.
  const Case cases[] = {
      {"0042", true},   {" 0042\t", true}, {"42", false},    {"abcd", false},
      {"00420", false}, {"", false},       {nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("stored " + c.code.dump());
    // Another address than the start page's own, so that opening it adds a history entry.
    open_start_page("?seeding=1");
    // Seeding happens on the start page's origin, so the probe below and the later visit read the
    // same storage.
    seed({{kCodeKey, c.code}});

    // The probe writes the page into a frame on the same origin, so it reads the storage seeded
    // above.
    auto probe = session().await_script(kHiddenFormProbe);
    ASSERT_TRUE(probe.ok()) << probe.error();
    // Only the head has run at this point, so the decision to hide the form is made before any of
    // the body is parsed.
    EXPECT_EQ((*probe)["hiddenByHead"], c.moves_on);
    // A false here shows that the first write stopped before the form, so hiddenByHead says
    // something about the head alone.
    EXPECT_EQ((*probe)["formBeforeBody"], false);
    EXPECT_EQ((*probe)["formDisplay"] == "none", c.moves_on) << probe->dump();
    // A blocked hand-over: the safety timer shows the form after 8,000 ms.
    EXPECT_EQ((*probe)["delays"], c.moves_on ? Json::array({8000}) : Json::array()) << probe->dump();
    // Expected true in every case: when the page moves on, the held safety timer shows the form
    // again, and when it does not, the class is never set and no timer is held.
    EXPECT_EQ((*probe)["shownAfterTimers"], true) << probe->dump();

    // The history length is read before the visit, so that the hand-over can be shown to add no
    // entry of its own.
    auto before = script("return history.length;");
    ASSERT_TRUE(before.ok()) << before.error();
    // Without a query this is a different address from "?seeding=1", so the visit adds exactly one
    // history entry.
    open_start_page();
    if (c.moves_on) {
      EXPECT_TRUE(reaches("/index.html"));
      // The start page replaced itself: one entry for the navigation, none for the hand-over.
      EXPECT_EQ(script("return history.length;").value(), before->get<int>() + 1);
    } else {
      // Waiting for two animation frames lets the page render before the displayed state of the
      // field is read.
      ASSERT_TRUE(session().wait_for_paint().ok());
      expect_form_shown();
      EXPECT_EQ(text_of("#version").value(), "Version 1.0.4");
      auto mark = script(
          "const m = document.getElementById('mark');"
          "return [new URL(m.src).pathname, m.complete];");
      EXPECT_EQ(mark.value()[0], "/brand/orvane/mark.png");
    }
  }
}

TEST_P(StartPageTest, SwitchShowsTheStoredCodeThenClearsTheSession) {
  struct Case {
    Json code;
    bool shows_code;
  };
  const Case cases[] = {{"0042", true}, {" 7310 ", true}, {"42", false}, {nullptr, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE("stored " + c.code.dump());
    open_start_page();
    // The "other" key is not part of the session, and checks that switching clears only the listed
    // keys.
    seed({{kCodeKey, c.code}, {"token", "t"}, {"uid", "u"}, {"bi", "b"}, {"other", "kept"}});
    open_start_page("?switch=1");
    ASSERT_TRUE(session().wait_for_paint().ok());

    auto now = session().current_url();
    ASSERT_TRUE(now.ok()) << now.error();
    // Even with a stored code that would hand over, "?switch=1" keeps the page at its own address.
    EXPECT_EQ(*now, url("/native/setup.html?switch=1"));
    auto banner = session().find_element("#current-business");
    ASSERT_TRUE(banner.ok()) << banner.error();
    // The banner appears only for a code that would be accepted: " 7310 " shows it, while "42" and
    // an absent key do not.
    EXPECT_EQ(session().element_displayed(*banner).value(), c.shows_code);
    if (c.shows_code) {
      // Only spaces are trimmed here, which is enough because the cases that show the code have no
      // other whitespace around them.
      std::string trimmed = c.code.get<std::string>();
      trimmed.erase(0, trimmed.find_first_not_of(' '));
      trimmed.erase(trimmed.find_last_not_of(' ') + 1);
      EXPECT_EQ(text_of("#current-business").value(), "Currently connected to business" + trimmed);
      EXPECT_EQ(text_of("#current-code").value(), trimmed);
    }
    // Code and session keys are cleared whether or not the banner showed, so "42" and an absent
    // key end the same way.
    EXPECT_EQ(stored({kCodeKey, "token", "uid", "bi", "other"}),
              Json({{kCodeKey, nullptr}, {"token", nullptr}, {"uid", nullptr}, {"bi", nullptr}, {"other", "kept"}}));
  }
}

TEST_P(StartPageTest, FieldKeepsDigitsOnlyAndAtMostFour) {
  struct Case {
    std::vector<std::string> strokes;  // sent one after the other
    std::string kept;
  };
  // Worked through: for "12", "-. e", "34", "7", the field holds "12", drops all four non-digits,
  // reaches "1234", and then refuses the "7" because it already holds four digits.
  const Case cases[] = {
      {{"1a2"}, "12"},
      {{"x", "9"}, "9"},
      {{"12345"}, "1234"},
      {{"1234", "5"}, "1234"},
      {{"12", "-. e", "34", "7"}, "1234"},
  };
  // With no stored code the start page shows its form instead of handing over; the page is
  // reopened for each case so that the field starts empty.
  open_start_page();
  seed({{kCodeKey, nullptr}});
  for (const auto& c : cases) {
    open_start_page();
    std::string all;
    for (const auto& keys : c.strokes) {
      all += keys;
      type_into_field(keys);
    }
    EXPECT_EQ(field_value(), c.kept) << "typed " << all;
  }
}

TEST_P(StartPageTest, SubmittingTooFewDigitsExplainsAndKeepsTheForm) {
  struct Case {
    const char* typed;
    bool press_enter;  // else click the button
  };
  // Three digits, nothing at all and one digit are each refused, whether submitted with Enter or
  // with the button.
  const Case cases[] = {{"123", true}, {"123", false}, {"", true}, {"7", false}};
  open_start_page();
  seed({{kCodeKey, nullptr}});
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("typed '") + c.typed + (c.press_enter ? "' and Enter" : "' and a click"));
    open_start_page();
    type_into_field(c.typed);
    if (c.press_enter) {
      // Enter is sent to the field as a key, so the form is submitted from the field itself.
      type_into_field(kEnter);
    } else {
      // Focus elsewhere first, so that the focus check below means something.
      auto button = session().find_element("#continue");
      ASSERT_TRUE(button.ok());
      ASSERT_TRUE(session().click(*button).ok());
    }
    EXPECT_EQ(text_of("#error").value(), "Enter the four-digit business code.");
    // After a click the focus sits on the button, so this checks that the page moves the focus
    // back to the field.
    EXPECT_EQ(script("return document.activeElement && document.activeElement.id;").value(), "business-code");
    // A refused code must not be written to storage.
    EXPECT_EQ(stored({kCodeKey})[kCodeKey], nullptr);
    expect_form_shown();
  }
}

TEST_P(StartPageTest, ValidCodeIsStoredAndOpensTheWorkspace) {
  for (bool press_enter : {true, false}) {
    SCOPED_TRACE(press_enter ? "Enter" : "click");
    open_start_page();
    // The old session keys are seeded so the test can show that storing a new code clears them.
    seed({{kCodeKey, nullptr}, {"token", "t"}, {"uid", "u"}, {"bi", "b"}});
    // The first visit only puts the session on the origin for seeding; this second visit loads the
    // page with the seeded state.
    open_start_page();
    // Record the button as it is when the code is stored; the record outlives the hand-over.
    ASSERT_TRUE(script("const store = Storage.prototype.setItem;"
                       "Storage.prototype.setItem = function (key, value) {"
                       "  const button = document.getElementById('continue');"
                       "  store.call(this, 'probe.button', JSON.stringify([button.disabled, button.textContent]));"
                       "  return store.call(this, key, value); };")
                    .ok());
    type_into_field("0042");
    if (press_enter) {
      // Both ways of submitting are covered: this Enter key, and the button click in the other
      // branch.
      type_into_field(kEnter);
    } else {
      auto button = session().find_element("#continue");
      ASSERT_TRUE(button.ok());
      ASSERT_TRUE(session().click(*button).ok());
    }
    EXPECT_TRUE(reaches("/index.html"));
    // After the hand-over the session is on /index.html of the same origin, so the page's storage
    // can still be read.
    EXPECT_EQ(stored({kCodeKey, "token", "uid", "bi"}),
              Json({{kCodeKey, "0042"}, {"token", nullptr}, {"uid", nullptr}, {"bi", nullptr}}));
    auto button = stored({"probe.button"})["probe.button"];
    ASSERT_TRUE(button.is_string());
    // By the time the code was stored, the button was already disabled and showed the busy label.
    EXPECT_EQ(Json::parse(button.get<std::string>()), Json::array({true, "Opening your workspace\u2026"}));
    // The start page's patched setItem does not survive the navigation, so these removals reach
    // the real storage, leaving both keys absent for the next round.
    seed({{kCodeKey, nullptr}, {"probe.button", nullptr}});
  }
}

TEST_P(StartPageTest, StorageFailureKeepsTheFormWithItsExplanation) {
  open_start_page();
  seed({{kCodeKey, nullptr}});
  open_start_page();
  // Storage that refuses writes, as a full or disabled store does.
  ASSERT_TRUE(script("Storage.prototype.setItem = function () {"
                     "  throw new DOMException('full', 'QuotaExceededError'); };")
                  .ok());
  // Code and Enter go in one key command, so the submit follows the typing at once.
  type_into_field(std::string("0042") + kEnter);
  EXPECT_EQ(text_of("#error").value(),
            "This device could not save the business code. Check that storage is available and try again.");
  auto button = session().find_element("#continue");
  ASSERT_TRUE(button.ok());
  // After the failure the button shows its usual label again and is enabled, so the user can try
  // again.
  EXPECT_EQ(session().element_text(*button).value(), "Continue to Orvane");
  EXPECT_EQ(session().element_property(*button, "disabled").value(), false);
  expect_form_shown();
}

// The lambda names each run by its target, for example
// Window/StartPageTest.FieldKeepsDigitsOnlyAndAtMostFour/PageOnly.
INSTANTIATE_TEST_SUITE_P(Window, StartPageTest, ::testing::Values(Target{"Program", true}, Target{"PageOnly", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// What only the program can show: its persistent profile and its window.
class ProgramStartPageTest : public StartPageFixture, public ::testing::Test {
 protected:
  // These cases always start the program, because they depend on its persistent profile and its
  // window.
  void SetUp() override {
    std::string why = start(true);
    if (why == "skip") GTEST_SKIP() << "the test build of the program is not built yet";
    ASSERT_TRUE(why.empty()) << why;
  }
};

// The pairing is made once in a fresh profile and has to survive a restart of the program.
TEST_F(ProgramStartPageTest, OpensOnTheStartPageAndKeepsThePairingAcrossARestart) {
  // A fresh profile: the window opens on the start page with its form.
  ASSERT_TRUE(reaches("/native/setup.html")) << url_now();
  ASSERT_TRUE(session().wait_for_paint().ok());
  expect_form_shown();

  type_into_field(std::string("0042") + kEnter);
  ASSERT_TRUE(reaches("/index.html"));

  // The restart keeps the same profile, so the stored code makes the start page hand over at once
  // without showing the form.
  auto restarted = app_->restart();
  ASSERT_TRUE(restarted.ok()) << restarted.error();
  EXPECT_TRUE(reaches("/index.html")) << url_now();
  EXPECT_EQ(stored({kCodeKey})[kCodeKey], "0042");
}

TEST_F(ProgramStartPageTest, StartPageScreenshotIsRendered) {
  ASSERT_TRUE(reaches("/native/setup.html")) << url_now();
  ASSERT_TRUE(session().wait_for_paint().ok());
  // The screenshot waits until the mark image reports complete, or until kSettle runs out, so that
  // the image is part of the capture.
  auto mark_loaded = wait_until(
      [&] {
        auto complete = script("return document.getElementById('mark').complete;");
        return complete.ok() && *complete == true;
      },
      kSettle);
  EXPECT_TRUE(mark_loaded);

  auto png = session().screenshot_png();
  ASSERT_TRUE(png.ok()) << png.error();
  // The file is written before the image is decoded, so it can be inspected even when the checks
  // below fail.
  auto file = output_folder() / "start-page.png";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  auto image = decode_png(*png);
  ASSERT_TRUE(image.ok()) << image.error();
  EXPECT_EQ(image->width, 1440u);
  EXPECT_EQ(image->height, 900u);
  // More than one colour rules out a frame painted in a single colour.
  EXPECT_GT(distinct_colours(*image), 1u) << "the start page is blank: " << file;
}

}  // namespace
}  // namespace orvane::e2e
