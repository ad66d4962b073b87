// libFuzzer target: any bytes as the URI of a scheme request, served from a
// pack and from embedded files, and as the `dir` of a state file. A request
// path never leaves the pack: a vetted path is plain names only, nothing
// outside the pack folder is ever served (a link inside the pack points out
// of it), and a record's folder resolves only to a folder inside the store.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "assets/asset_response.h"
#include "assets/asset_store.h"
#include "assets/relative_path.h"
#include "assets/serve_asset_request.h"
#include "common/utf8_lossy.h"

namespace {

namespace fs = std::filesystem;
using namespace orvane::assets;

constexpr std::string_view SECRET = "outside the pack";

void write_file(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// <sandbox>/store/versions/5 is the pack; <sandbox>/outside holds what no
// request may reach, also through the pack's links.
struct Fixture {
  fs::path store;
  fs::path pack;
  std::map<std::string, std::string> embedded = {
      {"index.html", "<p>embedded</p>"}, {"app/index.html", "<p>app</p>"}, {"assets/app.js", "run();"}};
  Fixture() {
    std::string pattern = (fs::temp_directory_path() / "orvane-fuzz-paths-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    const fs::path sandbox(pattern);
    store = sandbox / "store";
    pack = store / "versions" / "5";
    write_file(pack / "index.html", "<p>pack</p>");
    write_file(pack / "assets" / "app.js", "run();");
    write_file(pack / "a b.png", "png");
    write_file(sandbox / "outside" / "secret.txt", SECRET);
    write_file(sandbox / "outside" / "index.html", SECRET);
    fs::create_symlink(sandbox / "outside" / "secret.txt", pack / "link.txt");
    fs::create_directory_symlink(sandbox / "outside", pack / "out");
    fs::create_directory_symlink(sandbox / "outside", store / "versions" / "6");
  }
};

const Fixture& fixture() {
  static const Fixture f;
  return f;
}

bool is_inside(const fs::path& dir, const fs::path& path) {
  auto [dir_end, path_end] = std::mismatch(dir.begin(), dir.end(), path.begin(), path.end());
  return dir_end == dir.end();
}

bool plain_names_only(const fs::path& relative) {
  if (relative.empty() || relative.is_absolute() || relative.has_root_name()) return false;
  for (const auto& part : relative) {
    const std::string name = part.string();
    if (name.empty() || name == "." || name == ".." || name.find('\\') != std::string::npos ||
        name.find('\0') != std::string::npos)
      return false;
  }
  return true;
}

std::string body_of(const orvane::shell::HttpResponse& response) {
  return std::string(response.body.begin(), response.body.end());
}

void check_response(const orvane::shell::HttpResponse& response) {
  if (response.status != 200 && response.status != 404 && response.status != 500) std::abort();
  if (body_of(response).find(SECRET) != std::string::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Fixture& f = fixture();
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  // The input as a request URI.
  const std::string path = asset_request_path(text);
  if (path.empty() || path.front() == '/' || orvane::replace_invalid_utf8(path) != path) std::abort();
  if (auto vetted = sanitize_relative_path(path)) {
    if (!plain_names_only(*vetted) || !is_inside(f.pack, (f.pack / *vetted).lexically_normal())) std::abort();
  }
  if (auto extension = request_path_extension(path)) {
    if (extension->find_first_of("/\\") != std::string_view::npos) std::abort();
  }
  if (auto file = resolve_asset_file(f.pack, path)) {
    if (!is_inside(f.pack, file->lexically_normal()) || !fs::is_regular_file(fs::symlink_status(*file))) std::abort();
  }
  const EmbeddedLookup embedded = [&f](std::string_view request) -> std::optional<std::vector<std::uint8_t>> {
    auto found = f.embedded.find(std::string(request));
    if (found == f.embedded.end()) return std::nullopt;
    return std::vector<std::uint8_t>(found->second.begin(), found->second.end());
  };
  check_response(serve_asset_path(f.pack, embedded, path));
  check_response(serve_asset_path(std::nullopt, embedded, path));

  // The input as a state file's `dir`.
  if (auto folder = resolve_version_dir(f.store, text)) {
    const fs::path relative = folder->lexically_relative(f.store);
    if (!plain_names_only(relative) || !is_inside(f.store, folder->lexically_normal())) std::abort();
    if (!fs::is_regular_file(*folder / "index.html")) std::abort();
  }
  if (auto name = version_dir_name(text)) {
    if (name->empty() || *name == "." || *name == ".." || name->find_first_of("/\\") != std::string::npos) std::abort();
  }
  return 0;
}
