/*
 * Maps a request path to one embedded file and, for HTML pages under a configured policy, rewrites
 * that file for each response. resolve_embedded_file tries up to four table keys through
 * find_asset and takes the media type from the extension of the key that answered. Only for
 * "text/html" with a non-empty policy does it draw two fresh nonces, put them in place of the
 * placeholders in the body, and build the header with compose_csp. compose_csp parses the policy
 * into directives, appends the nonce and hash sources, and joins them back with "; ". Nothing is
 * kept between calls except each thread's random source for the nonces.
 */
#include "shell/embedded_resolver.h"

#include <array>
#include <random>

#include "shell/media_types.h"

namespace orvane::shell {

namespace {

// Lowercases ASCII letters only, without consulting the locale, so an extension matches the same
// way on every system.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string extension_of(std::string_view path) {
  std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::size_t dot = name.rfind('.');
  // A name whose only dot comes first, such as ".env", has no extension. "/a.b/README" also gives
  // none, because only the part after the last '/' is searched. "/x/Index.HTML" gives "html".
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string ext;
  for (char c : name.substr(dot + 1)) ext += lower(c);
  return ext;
}

// 128 bits from the system's random source, as hex (valid in a CSP nonce).
std::string fresh_nonce() {
  // Each thread keeps its own device, so concurrent responses never share one source object.
  static thread_local std::random_device source;
  std::string nonce;
  // Four 32-bit words at eight hex digits each, high nibble first, give 32 lowercase characters.
  for (int i = 0; i < 4; ++i) {
    std::uint32_t word = source();
    for (int shift = 28; shift >= 0; shift -= 4) nonce += "0123456789abcdef"[(word >> shift) & 0xf];
  }
  return nonce;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that itself contains `from` is
  // not scanned again.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// One directive of a policy: its name and the text of its sources as written.
struct Directive {
  std::string name;
  std::string sources;  // space-separated, may be empty
};

// Splits on ';', trims the blanks around each part and drops parts left empty. For example,
// "default-src 'self';; img-src *" gives two directives. The name is the first run of non-blank
// characters, and the sources keep their inner spacing as written.
std::vector<Directive> parse_csp(std::string_view csp) {
  std::vector<Directive> directives;
  const std::string_view blanks = " \t\r\n\f";
  while (!csp.empty()) {
    std::size_t semi = csp.find(';');
    std::string_view part = csp.substr(0, semi);
    csp = semi == std::string_view::npos ? std::string_view{} : csp.substr(semi + 1);
    std::size_t begin = part.find_first_not_of(blanks);
    if (begin == std::string_view::npos) continue;
    part = part.substr(begin, part.find_last_not_of(blanks) - begin + 1);
    std::size_t gap = part.find_first_of(blanks);
    Directive directive{std::string(part.substr(0, gap)), {}};
    if (gap != std::string_view::npos) {
      std::string_view rest = part.substr(gap);
      // The part was trimmed on both sides, so `rest` holds a non-blank character after its
      // leading gap.
      directive.sources = std::string(rest.substr(rest.find_first_not_of(blanks)));
    }
    directives.push_back(std::move(directive));
  }
  return directives;
}

// If a directive name appears more than once, the loop keeps the last one, both as the target and
// as the "default-src" fallback. A missing target is appended with a copy of the fallback's
// sources, or with none, so the new sources do not narrow what "default-src" already allowed.
void add_sources(std::vector<Directive>& directives, std::string_view name, const std::vector<std::string>& added) {
  Directive* target = nullptr;
  const Directive* fallback = nullptr;
  for (Directive& d : directives) {
    if (d.name == name) target = &d;
    if (d.name == "default-src") fallback = &d;
  }
  if (target == nullptr) {
    directives.push_back(Directive{std::string(name), fallback ? fallback->sources : std::string()});
    target = &directives.back();
  }
  for (const std::string& source : added) {
    // A space separates sources only when something is already there, so a directive that starts
    // empty gets no leading blank.
    if (!target->sources.empty()) target->sources += ' ';
    target->sources += source;
  }
}

}  // namespace

std::string embedded_media_type(std::string_view path) {
  return std::string(media_type_or_fallback(extension_of(path)));
}

// For example, "default-src 'self'" with nonces S and N and hash h gives "default-src 'self';
// style-src 'self' 'nonce-S'; script-src 'self' 'nonce-N' h". Existing directives keep their
// order, and new ones follow them.
std::string compose_csp(std::string_view configured_csp, std::string_view style_nonce, std::string_view script_nonce,
                        const std::vector<std::string_view>& script_hashes) {
  std::vector<Directive> directives = parse_csp(configured_csp);
  add_sources(directives, "style-src", {"'nonce-" + std::string(style_nonce) + "'"});
  std::vector<std::string> script_sources = {"'nonce-" + std::string(script_nonce) + "'"};
  script_sources.insert(script_sources.end(), script_hashes.begin(), script_hashes.end());
  add_sources(directives, "script-src", script_sources);

  std::string out;
  for (const Directive& d : directives) {
    if (!out.empty()) out += "; ";
    out += d.name;
    if (!d.sources.empty()) out += ' ' + d.sources;
  }
  return out;
}

std::optional<ResolvedEmbeddedFile> resolve_embedded_file(const EmbeddedAssets& assets, std::string_view request_path,
                                                          std::string_view configured_csp) {
  std::string_view p = request_path;
  // Only one trailing '/' is dropped, so "docs/" is looked up as "/docs", "/docs.html",
  // "/docs/index.html" and then "/index.html".
  if (!p.empty() && p.back() == '/') p.remove_suffix(1);

  ResolvedEmbeddedFile file;
  const std::string base = "/" + std::string(p);
  // The last candidate makes "/index.html" the answer for any path the table does not otherwise
  // hold. An empty request path tries "/" first.
  for (const std::string& candidate : {base, base + ".html", base + "/index.html", std::string("/index.html")}) {
    std::optional<std::vector<std::uint8_t>> bytes = assets.find_asset(candidate);
    if (!bytes) continue;
    file.path = candidate;
    file.bytes = std::move(*bytes);
    break;
  }
  // Every candidate starts with "/", so an empty path can only mean that no candidate was found.
  if (file.path.empty()) return std::nullopt;

  file.mime_type = embedded_media_type(file.path);
  // Anything other than HTML, or any file when no policy is configured, is returned with its bytes
  // as stored.
  if (file.mime_type != "text/html" || configured_csp.empty()) return file;

  std::string style_nonce = fresh_nonce();
  std::string script_nonce = fresh_nonce();
  std::string text(file.bytes.begin(), file.bytes.end());
  replace_all(text, STYLE_NONCE_PLACEHOLDER, style_nonce);
  replace_all(text, SCRIPT_NONCE_PLACEHOLDER, script_nonce);
  file.bytes.assign(text.begin(), text.end());
  // The hashes are those of the key that answered, so a fallback to "/index.html" uses that page's
  // own hashes.
  file.csp = compose_csp(configured_csp, style_nonce, script_nonce, assets.script_hashes_for(file.path));
  return file;
}

}  // namespace orvane::shell
