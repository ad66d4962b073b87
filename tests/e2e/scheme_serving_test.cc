// The `orvane` scheme as the window's pages see it: the embedded front end and
// a downloaded pack reach the page with their status, headers and bodies, and
// a store that cannot open stops the program before any window exists.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/asset_response.h"
#include "assets/shell_version.h"
#include "assets/state_file.h"
#include "e2e/harness.h"
#include "support/asset_files.h"

namespace orvane::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kOrigin = "orvane://localhost";
constexpr auto kSettle = 60s;

// Requests each [path, method] from the page and reports what reached it:
// status, headers (names in lower case), byte length and the body as text.
constexpr const char* kFetchProbe = R"(
  const out = [];
  for (const [path, method] of arguments[0]) {
    const response = await fetch(path, {method, cache: 'no-store'});
    const headers = {};
    response.headers.forEach((value, name) => { headers[name] = value; });
    const bytes = new Uint8Array(await response.arrayBuffer());
    out.push({status: response.status, headers, length: bytes.length,
              body: new TextDecoder().decode(bytes)});
  }
  return out;
)";

// The application's data folder inside the test's data home.
fs::path app_data(const TestProfile& profile) { return profile.data_home() / "cloud.orvane"; }
fs::path store_root(const TestProfile& profile) { return app_data(profile) / "web-assets"; }

struct Request {
  std::string path;
  std::string method = "GET";
};

struct Expected {
  int status = 200;
  std::string content_type{};
  std::string cache_control{};  // empty: no such header
  bool nosniff = true;
  bool policy = false;          // Content-Security-Policy is ASSET_CSP
  std::string body{};           // exact body, when set
  std::string body_contains{};  // a part of the body, when set
};

const std::string kImmutable(assets::IMMUTABLE_CACHE_POLICY);
const std::string kRevalidate(assets::REVALIDATE_CACHE_POLICY);

Expected html_page(std::string body, std::string body_contains = "") {
  return {.content_type = "text/html",
          .cache_control = kRevalidate,
          .policy = true,
          .body = std::move(body),
          .body_contains = std::move(body_contains)};
}

Expected not_found() {
  return {.status = 404, .content_type = "text/plain; charset=utf-8", .nosniff = false, .body = "Not found"};
}

struct FetchCase {
  Request request;
  Expected expected;
};

std::string describe(const Request& request) { return request.method + " " + request.path; }

class SchemeServingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(test_program())) GTEST_SKIP() << "the test build of the program is not built yet";
  }

  void start() {
    auto app = AppUnderTest::start(profile_, test_program());
    ASSERT_TRUE(app.ok()) << app.error();
    app_.emplace(std::move(app.value()));
  }

  WebDriverSession& session() { return app_->session(); }

  std::string url_now() {
    auto now = session().current_url();
    return now.ok() ? *now : "(" + now.error() + ")";
  }

  Json script(const std::string& body) {
    auto value = session().execute(body);
    EXPECT_TRUE(value.ok()) << value.error();
    return value.ok() ? *value : Json();
  }

  void open(const std::string& path) {
    ASSERT_TRUE(session().navigate(kOrigin + path).ok()) << path;
    ASSERT_TRUE(session().wait_for_paint().ok()) << path;
  }

  bool shows_title(const std::string& title) {
    return wait_until([&] { return script("return document.title;") == title; }, kSettle);
  }

  // What reached the page for each request, in order.
  Json fetch_all(const std::vector<Request>& requests) {
    Json pairs = Json::array();
    for (const auto& r : requests) pairs.push_back({r.path, r.method});
    auto responses = session().await_script(kFetchProbe, Json::array({pairs}));
    EXPECT_TRUE(responses.ok()) << responses.error();
    if (!responses.ok() || responses->size() != requests.size()) return Json::array();
    return *responses;
  }

  void expect_fetches(const std::vector<FetchCase>& cases) {
    std::vector<Request> requests;
    requests.reserve(cases.size());
    for (const auto& c : cases) requests.push_back(c.request);
    const Json responses = fetch_all(requests);
    ASSERT_EQ(responses.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
      SCOPED_TRACE(describe(cases[i].request));
      expect_response(responses[i], cases[i].expected);
    }
  }

  // The page sees exactly the headers the handler sent, and no others.
  static void expect_response(const Json& got, const Expected& want) {
    Json headers = {{"content-type", want.content_type}};
    if (want.status == 200) headers["content-length"] = std::to_string(got["length"].get<int>());
    if (!want.cache_control.empty()) headers["cache-control"] = want.cache_control;
    if (want.nosniff) headers["x-content-type-options"] = "nosniff";
    if (want.policy) headers["content-security-policy"] = std::string(assets::ASSET_CSP);
    EXPECT_EQ(got["status"], want.status);
    EXPECT_EQ(got["headers"], headers);
    const std::string body = got["body"];
    if (!want.body.empty()) {
      EXPECT_EQ(body, want.body);
    }
    if (!want.body_contains.empty()) {
      EXPECT_NE(body.find(want.body_contains), std::string::npos) << body;
    }
  }

  TestProfile profile_;
  std::optional<AppUnderTest> app_;
};

// A downloaded pack written into the test's data folder before the program
// starts, and recorded as the active one.
class PackServingTest : public SchemeServingTest {
 protected:
  static constexpr const char* kPackIndex =
      "<!doctype html><title>Pack seven</title><div id=\"app\"></div>"
      "<script type=\"module\" src=\"/assets/pack-7.js\"></script>";
  static constexpr const char* kPackScript = "document.getElementById('app').textContent = 'pack seven ran';";
  static constexpr const char* kPackStart = "<!doctype html><title>Pack seven start</title>";

  void SetUp() override {
    SchemeServingTest::SetUp();
    if (IsSkipped()) return;
    const fs::path pack = store_root(profile_) / "versions/7";
    testing::write_text_file(pack / "index.html", kPackIndex);
    testing::write_text_file(pack / "assets/pack-7.js", kPackScript);
    testing::write_text_file(pack / "native/setup.html", kPackStart);
    testing::write_text_file(pack / "a b.txt", "spaced");
    testing::write_text_file(pack / "a%41.txt", "percent");
    testing::write_text_file(profile_.home() / "private.txt", "private");
    fs::create_symlink(pack / "assets/pack-7.js", pack / "linked.js");
    fs::create_symlink(profile_.home() / "private.txt", pack / "outside.txt");
    const assets::ActiveAsset active{7, "x", "versions/7", std::string(assets::SHELL_VERSION), std::nullopt};
    auto written = assets::write_asset_state(store_root(profile_) / "active.json", active);
    ASSERT_TRUE(written.ok()) << written.error();
    start();
  }
};

TEST_F(SchemeServingTest, EmbeddedPagesLoadThroughTheScheme) {
  start();
  struct Page {
    const char* path;
    const char* title;
    const char* check;  // a script that is true once the page is in place
  };
  const Page pages[] = {
      {"/native/setup.html", "Orvane", "return document.getElementById('business-code') !== null;"},
      {"/index.html", "Orvane", "const app = document.getElementById('app'); return app.childElementCount > 0;"},
      {"/receipt", "Receipt", "return typeof window.setReceiptData === 'function';"},
  };
  for (const auto& page : pages) {
    SCOPED_TRACE(page.path);
    open(page.path);
    EXPECT_EQ(url_now(), std::string(kOrigin) + page.path);
    EXPECT_TRUE(shows_title(page.title)) << script("return document.title;");
    EXPECT_TRUE(wait_until([&] { return script(page.check) == true; }, kSettle));
  }
}

TEST_F(SchemeServingTest, EmbeddedFilesReachThePageWithTheirHeaders) {
  start();
  open("/index.html");
  const Json sources = script(
      "return [document.querySelector('script[type=module]').getAttribute('src'),"
      "        document.querySelector('link[rel=stylesheet]').getAttribute('href')];");
  ASSERT_TRUE(sources.is_array() && sources.size() == 2) << sources.dump();
  const std::string module_script = sources[0];
  const std::string style_sheet = sources[1];
  ASSERT_EQ(module_script.rfind("/assets/", 0), 0u) << module_script;

  expect_fetches({
      {{module_script}, {.content_type = "text/javascript", .cache_control = kImmutable}},
      {{style_sheet}, {.content_type = "text/css", .cache_control = kImmutable}},
      {{"/index.html"}, html_page("", module_script)},
      {{"/"}, html_page("", module_script)},
      {{"/receipt"}, html_page("", "<title>Receipt</title>")},
      {{"/manifest.webmanifest"}, {.content_type = "application/manifest+json", .cache_control = kRevalidate}},
      // The embedded files answer a missing file with their index page, typed by the request path.
      {{"/x.js"}, {.content_type = "text/javascript", .cache_control = kRevalidate, .body_contains = module_script}},
      // Decoded once to "../x", which leaves the root.
      {{"/..%2Fx"}, not_found()},
  });
}

TEST_F(SchemeServingTest, EveryMethodGetsTheSameAnswer) {
  start();
  open("/index.html");
  for (const char* path : {"/index.html", "/x.js", "/..%2Fx"}) {
    SCOPED_TRACE(path);
    const Json answers = fetch_all({{path, "GET"}, {path, "HEAD"}, {path, "POST"}});
    ASSERT_EQ(answers.size(), 3u);
    const Json& get = answers[0];
    for (const Json& other : {answers[1], answers[2]}) {
      EXPECT_EQ(other["status"], get["status"]);
      EXPECT_EQ(other["headers"], get["headers"]);
    }
    // What the page receives as the body of a HEAD answer is up to WebKit.
    EXPECT_EQ(answers[2]["body"], get["body"]);
  }
}

TEST_F(PackServingTest, WindowShowsTheActivePackInsteadOfTheEmbeddedFiles) {
  // The window's first page already comes from the pack.
  EXPECT_TRUE(wait_until([&] { return url_now() == std::string(kOrigin) + "/native/setup.html"; }, kSettle))
      << url_now();
  EXPECT_TRUE(shows_title("Pack seven start"));

  open("/");
  EXPECT_TRUE(shows_title("Pack seven"));
  EXPECT_TRUE(wait_until(
      [&] { return script("return document.getElementById('app').textContent;") == "pack seven ran"; }, kSettle));
}

TEST_F(PackServingTest, PackServesOnlyItsOwnFiles) {
  open("/");
  ASSERT_TRUE(shows_title("Pack seven"));
  const Expected pack_index = html_page(kPackIndex);
  expect_fetches({
      {{"/assets/pack-7.js"}, {.content_type = "text/javascript", .cache_control = kImmutable, .body = kPackScript}},
      {{"/index.html"}, pack_index},
      // Without an extension the pack's own index page answers, never an embedded page.
      {{"/pos/sales"}, pack_index},
      {{"/receipt"}, pack_index},
      // The path reaches the handler as the page wrote it and is decoded once.
      {{"/a%20b.txt"}, {.content_type = "text/plain", .cache_control = kRevalidate, .body = "spaced"}},
      {{"/a%2541.txt"}, {.content_type = "text/plain", .cache_control = kRevalidate, .body = "percent"}},
      {{"/x.js"}, not_found()},
      {{"/receipt.html"}, not_found()},
      {{"/manifest.webmanifest"}, not_found()},
      // Links inside the pack are never followed, wherever they point.
      {{"/linked.js"}, not_found()},
      {{"/outside.txt"}, not_found()},
  });
}

TEST_F(SchemeServingTest, StoreThatCannotOpenStopsTheProgramBeforeAnyWindow) {
  struct Case {
    const char* blocked;  // a plain file where the store needs a folder
    const char* error;
  };
  const Case cases[] = {
      {"web-assets", "could not create asset versions directory: "},
      {"web-assets/versions", "could not create asset versions directory: "},
      {"web-assets/staging", "could not create asset staging directory: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blocked);
    TestProfile profile;
    testing::write_text_file(app_data(profile) / c.blocked, "not a folder");

    auto run = run_program({test_program().string()}, profile.environment(), 60s);
    ASSERT_TRUE(run.ok()) << run.error();
    ASSERT_FALSE(run->timed_out) << "the program kept running: " << run->stderr_text;
    EXPECT_TRUE(run->status.exited) << "ended by signal " << run->status.code << "\n" << run->stderr_text;
    EXPECT_NE(run->status.code, 0);
    const std::string message = std::string("Failed to setup app: error encountered during setup hook: ") + c.error;
    const auto at = run->stderr_text.find(message);
    ASSERT_NE(at, std::string::npos) << run->stderr_text;
    const auto line_end = run->stderr_text.find('\n', at);
    EXPECT_GT(line_end, at + message.size()) << "no system error text: " << run->stderr_text;
    // The step stopped at the store: the documents folder was never made.
    EXPECT_FALSE(fs::exists(profile.home() / "orvane"));
  }
}

}  // namespace
}  // namespace orvane::e2e
