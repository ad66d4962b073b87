/*
 * Checks a list of release-feed endpoints for a newer release and, given one, downloads its
 * installer, verifies it and passes it to the installer hand-over. `check` asks each configured
 * endpoint in order with a size-capped GET. A transport failure or a non-2xx status moves on to
 * the next endpoint, while a 204 or the first 2xx body decides the answer. `download_and_install`
 * streams the body into a "download.part" file in a new download folder and seals it under the
 * release version. It then checks the minisign signature by reading the file back by offset and
 * compares the version named in the signature's comment with the announced one. Only then are the
 * same folder and file handed to `hand_over_installer`.
 */
#include "updater/updater.h"

#include <utility>

#include "updater/download_folder.h"
#include "updater/minisign_signature.h"
#include "updater/semver.h"

namespace orvane::updater {
namespace {

// Built from USER_AGENT on each call and sent with both the feed and the installer requests.
std::string user_agent_header() { return "User-Agent: " + std::string(USER_AGENT); }

}  // namespace

// All four parts are moved in; `http_` is a shared pointer, so the caller may keep using the same
// client.
Updater::Updater(UpdaterSettings settings, shell::SemVer current_version, std::shared_ptr<ReleaseHttp> http,
                 HandOver hand_over)
    : settings_(std::move(settings)),
      current_version_(std::move(current_version)),
      http_(std::move(http)),
      hand_over_(std::move(hand_over)) {}

Result<std::optional<Release>> Updater::check() const {
  const std::string invalid_feed = "Could not fetch a valid release JSON from the remote";
  // An empty endpoint list fails at once with the generic feed error, before any request is made.
  if (settings_.endpoints.empty()) return make_error(invalid_feed);
  // Each endpoint in turn; a failed one passes to the next, the last failure stays.
  Error last{invalid_feed};
  for (const std::string& endpoint : settings_.endpoints) {
    // With an empty chunk callback and body sink, the body comes back in `response->body`, which
    // is read below; FEED_LIMIT is passed as the cap.
    Result<ReleaseResponse> response = http_->get(endpoint, {"Accept: application/json", user_agent_header()},
                                                  ChunkFn(), BodySink(), {TransferSize::small, FEED_LIMIT});
    if (!response) {
      last = Error{response.error()};
      continue;
    }
    // A 204 means there is no update: an empty optional is returned, and later endpoints are not
    // asked.
    if (response->status == 204) return std::optional<Release>();
    // Any other non-2xx status, e.g. 404 or 500, is replaced by the generic feed error rather than
    // its status text, and the next endpoint is tried.
    if (response->status < 200 || response->status >= 300) {
      last = Error{invalid_feed};
      continue;
    }
    const std::string_view body(reinterpret_cast<const char*>(response->body.data()), response->body.size());
    // The first 2xx answer decides: whether the feed parses or not, `read_release_feed`'s result
    // is returned without trying later endpoints.
    return read_release_feed(body, current_version_);
  }
  // Reached only when every endpoint failed, and it holds the last one's error. For example, if
  // the first endpoint has a transport error and the second answers 500, the result is the generic
  // feed error.
  return last;
}

Status Updater::download_and_install(const Release& release, const ChunkFn& on_chunk,
                                     const std::function<void()>& on_end) const {
  Result<DownloadFolder> folder = DownloadFolder::create(hand_over_.data_dir);
  if (!folder) return Error{folder.error()};
  Result<InstallerFile> download = folder->create_file("download.part");
  if (!download) return Error{download.error()};
  // The body is appended straight to the file through the sink lambda instead of being kept in
  // `response->body`; `on_chunk` is passed through, and INSTALLER_LIMIT is the cap.
  Result<ReleaseResponse> response =
      http_->get(release.url, {"Accept: application/octet-stream", user_agent_header()}, on_chunk,
                 [&download](std::span<const std::uint8_t> bytes) { return download->append(bytes); },
                 {TransferSize::large, INSTALLER_LIMIT});
  if (!response) return Error{response.error()};
  // For example, status 404 with reason "Not Found" gives "`Download request failed with status:
  // 404 Not Found`".
  if (response->status < 200 || response->status >= 300) {
    return make_error(download_status_text(response->status, response->reason));
  }
  // Runs once the transfer has ended with a 2xx status, before sealing and verification, so it
  // fires even if verification later fails.
  if (on_end) on_end();
  // The file is sealed before its size is taken and before it is read back for verification.
  if (Status sealed = seal_download(*folder, *download, release.version); !sealed) return sealed;

  Result<MinisignSignature> signature = decode_signature(release.signature);
  if (!signature) return Error{signature.error()};
  Result<std::uint64_t> size = download->size();
  if (!size) return Error{size.error()};
  // Verification pulls the file through `read_at` at given offsets and is bounded by the size read
  // above, rather than taking the installer as one buffer.
  Status verified = verify_minisign_streamed(
      settings_.public_key, *signature, *size,
      [&download](std::uint64_t offset, std::span<std::uint8_t> buffer) { return download->read_at(offset, buffer); });
  if (!verified) return verified;
  // An empty version skips the comparison. Otherwise the version is normalised through
  // parse_semver and format_semver when it parses, and compared as written when it does not.
  const std::string signed_version = trusted_comment_version(signature->trusted_comment);
  if (!signed_version.empty()) {
    Result<shell::SemVer> parsed = parse_semver(signed_version);
    const std::string normal = parsed ? format_semver(*parsed) : signed_version;
    if (normal != release.version) {
      return make_error("The update was signed for version " + signed_version +
                        " but the update endpoint announced version " + release.version +
                        ". The endpoint response may have been tampered with to force installing a different "
                        "release.");
    }
  }
  // Reached only after the transfer, the status, sealing, the signature and the version check have
  // all passed.
  return hand_over_installer(*folder, *download, release.version, hand_over_);
}

// An empty reason leaves just the number: status 502 with "" gives "`Download request failed with
// status: 502`".
std::string download_status_text(long status, const std::string& reason) {
  std::string code = std::to_string(status);
  if (!reason.empty()) code += " " + reason;
  return "`Download request failed with status: " + code + "`";
}

}  // namespace orvane::updater
