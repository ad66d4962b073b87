/*
 * Counts a web view's process losses in a sliding time window and builds the shell's stopped page
 * as a data: URL, escaping the title and start URL for HTML and then percent-encoding the whole
 * page.
 */
#include "shell/process_losses.h"

namespace orvane::shell {

namespace {

std::string html_escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      // The double quote matters because the start URL is placed inside the double-quoted href
      // attribute.
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// Everything but unreserved characters percent-encoded, as a data: URL needs.
std::string percent_encoded(const std::string& text) {
  static const char HEX[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      // Every other byte, UTF-8 bytes included, becomes %XX in upper-case hex: a space (0x20)
      // gives "%20".
      out += '%';
      out += HEX[c >> 4];
      out += HEX[c & 0xf];
    }
  }
  return out;
}

// Plain HTML without script, so that no content security policy stands in its way.
constexpr const char* STOPPED_PAGE = R"HTML(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>@TITLE@</title>
<style>
body { margin: 0; min-height: 100vh; display: flex; align-items: center; justify-content: center;
       font: 16px/1.5 system-ui, sans-serif; background: #f4f5f7; color: #1d2433; }
main { max-width: 32em; padding: 2em; text-align: center; }
a { display: inline-block; margin-top: 1em; padding: 0.6em 1.4em; border-radius: 6px;
    background: #1d4ed8; color: #fff; text-decoration: none; }
</style></head>
<body><main>
<h1>The page stopped responding</h1>
<p>It ended unexpectedly several times in a short while, so it is not loaded again by itself.</p>
<a id="try-again" href="@START@">Try again</a>
</main></body></html>
)HTML";

void replace(std::string& text, const std::string& from, const std::string& to) {
  // Only the first occurrence is replaced; each marker appears once in STOPPED_PAGE.
  text.replace(text.find(from), from.size(), to);
}

}  // namespace

bool ProcessLosses::reload_after_loss() {
  // Take losses at 0, 10 and 20 s: the sizes are 1, 2 and 3, so the third loss answers false. A
  // loss at 50 s drops all three stamps, each at least 30 s old, and answers true.
  const auto now = clock_();
  while (!recent_.empty() && now - recent_.front() >= LOSS_WINDOW) recent_.pop_front();
  recent_.push_back(now);
  // The cap keeps the answer false for as long as losses keep arriving that densely.
  if (recent_.size() > QUICK_LOSSES) recent_.pop_front();
  return recent_.size() < QUICK_LOSSES;
}

std::string stopped_page_url(const std::string& title, const std::string& start_url) {
  std::string page = STOPPED_PAGE;
  replace(page, "@TITLE@", html_escaped(title));
  replace(page, "@START@", html_escaped(start_url));
  return "data:text/html;charset=utf-8," + percent_encoded(page);
}

}  // namespace orvane::shell
