/*
 * Turns the release feed's JSON into a Release. read_feed decodes the body into a Feed of optional
 * fields; read_release_feed then takes the version from version or else name, parses the date,
 * checks that a download location exists, compares against the running version and picks the URL
 * and signature, either from the platforms map by this build's target keys or from the top-level
 * fields. Field readers write into the Feed through captured references, so the Feed must outlive
 * read_struct.
 */
#include "updater/release_feed.h"

#include <map>
#include <utility>
#include <vector>

#include "json/decoder.h"
#include "json/struct_reader.h"
#include "updater/semver.h"
#include "updater/semver_order.h"

namespace orvane::updater {
namespace {

struct Target {
  std::string url;
  std::string signature;
};

struct Feed {
  std::optional<std::string> version;
  std::optional<std::string> name;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::optional<std::map<std::string, Target>> platforms;
  std::optional<std::string> url;
  std::optional<std::string> signature;
};

// Builds a field reader that stores the decoded string into target, which is captured by
// reference.
std::function<Status(json::Decoder&)> into_optional(std::optional<std::string>& target) {
  return json::nullable([&target](json::Decoder& decoder) -> Status {
    Result<std::string> text = decoder.read_string();
    if (!text) return Error{text.error()};
    target = std::move(*text);
    return {};
  });
}

Status read_target(json::Decoder& decoder, Target& target) {
  const json::FieldReader fields[] = {
      {"url", true, json::into(target.url)},
      {"signature", true, json::into(target.signature)},
  };
  return json::read_struct(decoder, "RemoteReleaseInner", fields);
}

// Reads the platforms object token by token: after the opening brace, each step takes one key
// token and then a target object, until the closing brace ends the loop. A repeated key fails at
// that key instead of overwriting the first entry.
Status read_platforms(json::Decoder& decoder, std::map<std::string, Target>& platforms) {
  Result<json::Token> open = decoder.take();
  if (!open) return Error{open.error()};
  if (open->kind != json::TokenKind::kStartObject) {
    return decoder.error_after(*open, json::invalid_type(*open, "a map"));
  }
  for (;;) {
    Result<json::Token> key = decoder.take();
    if (!key) return Error{key.error()};
    if (key->kind == json::TokenKind::kEndObject) return {};
    Target target;
    if (Status read = read_target(decoder, target); !read) return read;
    if (!platforms.emplace(key->text, std::move(target)).second) {
      return decoder.error_after(*key, "duplicate key `" + key->text + "`");
    }
  }
}

Result<Feed> read_feed(std::string_view body) {
  return json::read_document<Feed>(body, [](json::Decoder& decoder) -> Result<Feed> {
    Feed feed;
    const json::FieldReader fields[] = {
        {"version", false, into_optional(feed.version)},
        {"name", false, into_optional(feed.name)},
        {"notes", false, into_optional(feed.notes)},
        {"pub_date", false, into_optional(feed.pub_date)},
        {"platforms", false, json::nullable([&feed](json::Decoder& d) -> Status {
           // The map is created before reading, so a platforms object that is present, even empty,
           // counts as set and makes the top-level url and signature unused.
           feed.platforms.emplace();
           return read_platforms(d, *feed.platforms);
         })},
        {"url", false, into_optional(feed.url)},
        {"signature", false, into_optional(feed.signature)},
    };
    if (Status read = json::read_struct(decoder, "RemoteRelease", fields); !read) return Error{read.error()};
    return feed;
  });
}

std::string not_set(std::string_view field) {
  return "the `" + std::string(field) + "` field was not set on the updater response";
}

}  // namespace

std::array<std::string, 2> target_keys() {
  // On an x86_64 build this gives "linux-x86_64-deb" and then "linux-x86_64".
  const std::string base = std::string(OS_WORD) + "-" + std::string(ARCH_WORD);
  return {base + "-" + std::string(INSTALLER_KIND), base};
}

Result<shell::SemVer> parse_feed_version(std::string_view text) {
  while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
  return parse_semver(text);
}

Result<std::optional<Release>> read_release_feed(std::string_view body, const shell::SemVer& current) {
  Result<Feed> feed = read_feed(body);
  if (!feed) return Error{feed.error()};
  // version wins when both are present; name is used only when version is absent.
  const std::optional<std::string>& version_text = feed->version ? feed->version : feed->name;
  if (!version_text) return make_error(not_set("version"));
  Result<shell::SemVer> version = parse_feed_version(*version_text);
  if (!version) return Error{version.error()};

  Release release;
  release.version = format_semver(*version);
  release.notes = feed->notes;
  if (feed->pub_date) {
    Result<ReleaseDate> date = parse_rfc3339(*feed->pub_date);
    if (!date) return make_error("invalid value for `pub_date`: " + date.error());
    release.date = *date;
  }
  // These presence checks run before the version comparison, so a feed with neither platforms nor
  // a top-level url is an error even when it offers nothing newer.
  if (!feed->platforms) {
    if (!feed->url) return make_error(not_set("url"));
    if (!feed->signature) return make_error(not_set("signature"));
  }
  // An older or equal version is no release, whatever targets it names.
  if (compare_semver(*version, current) <= 0) return std::optional<Release>();
  if (feed->platforms) {
    const auto keys = target_keys();
    // Keys are tried in target_keys order and the first match is taken, so an installer-specific
    // entry beats the generic one.
    const Target* chosen = nullptr;
    for (const auto& key : keys) {
      if (auto found = feed->platforms->find(key); found != feed->platforms->end()) {
        chosen = &found->second;
        break;
      }
    }
    // Only reached for a newer version; an older feed naming no matching target is simply no
    // release.
    if (chosen == nullptr) {
      return make_error("None of the fallback platforms `[\"" + keys[0] + "\", \"" + keys[1] +
                        "\"]` were found in the response `platforms` object");
    }
    release.url = chosen->url;
    release.signature = chosen->signature;
  } else {
    release.url = *feed->url;
    release.signature = *feed->signature;
  }
  return std::optional<Release>(std::move(release));
}

}  // namespace orvane::updater
