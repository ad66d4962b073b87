// What the program's page sees, read from inside the window: the application
// opened as a paired, signed-in device, the texts an element showed one after
// the other, and the payloads of a native event heard by a listener of the
// page. Everything the probes keep lives in the page and goes with it.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "e2e/webdriver.h"

namespace orvane::e2e {

inline constexpr const char* PROGRAM_ORIGIN = "orvane://localhost";

class PageProbe {
 public:
  explicit PageProbe(WebDriverSession& session) : session_(session) {}

  // Stores a business code (and a session, when `signed_in`) in the page's
  // local storage and opens the application page.
  Status open_application(bool signed_in);

  // True once `script` (a function body) returns true; script failures, such
  // as those of a page that is being replaced, count as false.
  bool wait_for(const std::string& script, std::chrono::milliseconds timeout);
  // The script's value, or null when it fails.
  Json value_of(const std::string& script, const Json& args = Json::array());

  // Records the text of the element `css` and every text it is given from now on.
  Status record_texts(const std::string& css);
  std::vector<std::string> recorded_texts(const std::string& css);
  bool wait_for_text(const std::string& css, const std::string& text, std::chrono::milliseconds timeout);

  // Listens to the native event through the page's bridge.
  Status listen(const std::string& event);
  Json heard(const std::string& event);

  // Dispatches a page event as a server push would.
  Status dispatch(const std::string& event, const Json& detail);

  // The checks an update cycle of the page ("asset", "native") has started
  // and those whose answer it has, as the page's root element shows them;
  // nullopt where the page shows none.
  struct CheckCounts {
    int started = 0;
    int ended = 0;
  };
  std::optional<CheckCounts> check_counts(const std::string& cycle);
  // The cycle has the answers of at least `answered` checks and waits for none.
  bool at_rest(const std::string& cycle, int answered);
  bool wait_for_rest(const std::string& cycle, int answered, std::chrono::milliseconds timeout);

 private:
  WebDriverSession& session_;
};

}  // namespace orvane::e2e
