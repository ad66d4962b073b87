// A small tokenizer that follows the HTML parsing rules only as far as script
// bodies need: comments, markup declarations, tags with quoted attribute
// values, and raw-text elements whose content is never markup. A general HTML
// parser would re-encode the text, while the hashes must cover the stored bytes.
#include "html_scripts.h"

#include <array>
#include <cstddef>
#include <string>

namespace orvane::embed {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_with_nocase(std::string_view text, std::size_t at, std::string_view prefix) {
  if (text.size() - at < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (lower(text[at + i]) != prefix[i]) return false;
  }
  return true;
}

// Elements whose content is text up to their own end tag.
constexpr std::array<std::string_view, 8> kRawText = {"script", "style",  "textarea", "title",
                                                      "xmp",    "iframe", "noembed",  "noframes"};

// Position just past the '>' that ends the tag whose attributes start at `at`,
// skipping quoted attribute values; npos when the tag never ends.
std::size_t end_of_tag(std::string_view html, std::size_t at) {
  char quote = 0;
  bool after_equals = false;
  for (std::size_t i = at; i < html.size(); ++i) {
    char c = html[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '>') return i + 1;
    if (after_equals && (c == '"' || c == '\'')) {
      quote = c;
      after_equals = false;
    } else if (c == '=') {
      after_equals = true;
    } else if (!is_space(c)) {
      after_equals = false;
    }
  }
  return std::string_view::npos;
}

// Start of the end tag "</name" (followed by a space, '/' or '>') at or after `at`.
std::size_t find_end_tag(std::string_view html, std::size_t at, std::string_view name) {
  for (std::size_t i = html.find("</", at); i != std::string_view::npos; i = html.find("</", i + 1)) {
    std::size_t after = i + 2 + name.size();
    if (starts_with_nocase(html, i + 2, name) &&
        (after == html.size() || is_space(html[after]) || html[after] == '/' || html[after] == '>')) {
      return i;
    }
  }
  return std::string_view::npos;
}

}  // namespace

std::vector<std::string_view> inline_scripts(std::string_view html) {
  std::vector<std::string_view> scripts;
  std::size_t pos = 0;
  while ((pos = html.find('<', pos)) != std::string_view::npos) {
    if (html.compare(pos, 4, "<!--") == 0) {
      // From pos + 2, so that "<!-->" and "<!--->" close at once, as browsers read them.
      std::size_t end = html.find("-->", pos + 2);
      if (end == std::string_view::npos) break;
      pos = end + 3;
      continue;
    }
    if (pos + 1 < html.size() && (html[pos + 1] == '!' || html[pos + 1] == '?')) {
      // Doctype, CDATA or a bogus comment: up to the next '>'.
      std::size_t end = html.find('>', pos + 2);
      if (end == std::string_view::npos) break;
      pos = end + 1;
      continue;
    }
    std::size_t name_start = pos + 1;
    if (name_start < html.size() && html[name_start] == '/') ++name_start;
    if (name_start >= html.size() || !is_alpha(html[name_start])) {
      ++pos;  // a '<' that opens no tag is text
      continue;
    }
    std::size_t name_end = name_start;
    while (name_end < html.size() && !is_space(html[name_end]) && html[name_end] != '/' && html[name_end] != '>') {
      ++name_end;
    }
    std::size_t body = end_of_tag(html, name_end);
    if (body == std::string_view::npos) break;
    pos = body;
    if (html[name_start - 1] == '/') continue;  // an end tag

    std::string name;
    for (std::size_t i = name_start; i < name_end; ++i) name += lower(html[i]);
    bool raw = false;
    for (std::string_view r : kRawText) raw = raw || name == r;
    if (!raw) continue;

    std::size_t close = find_end_tag(html, body, name);
    if (close == std::string_view::npos) close = html.size();  // an unclosed element runs to the end
    if (name == "script" && close > body) scripts.push_back(html.substr(body, close - body));
    pos = close;
  }
  return scripts;
}

}  // namespace orvane::embed
