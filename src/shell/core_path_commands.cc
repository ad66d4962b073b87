// "core:path": the user's and the application's folders, and path arithmetic.
#include <array>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "shell/core_call.h"
#include "shell/core_window_commands.h"
#include "shell/path_arith.h"
#include "shell/runtime.h"

namespace orvane::shell {

namespace {

using nlohmann::ordered_json;

// A folder the page may name: a user folder, optionally with the
// application's identifier (and a sub-folder) below it.
struct FolderName {
  // The name the page passes as directory; find_folder compares it exactly.
  std::string_view name;
  UserFolder base;
  // When set, the application's identifier is a part between the user folder and sub.
  bool per_app;
  // Appended as a part after the identifier, even when empty.
  std::string_view sub;
};

// Several names share a base: data and localData both give the data folder, font gives the data
// folder plus "fonts", and appLog gives the state folder, the identifier, then "logs".
constexpr std::array<FolderName, 21> FOLDERS = {{
    {"home", UserFolder::kHome, false, ""},          {"temp", UserFolder::kTemp, false, ""},
    {"config", UserFolder::kConfig, false, ""},      {"data", UserFolder::kData, false, ""},
    {"localData", UserFolder::kData, false, ""},     {"cache", UserFolder::kCache, false, ""},
    {"runtime", UserFolder::kRuntime, false, ""},    {"font", UserFolder::kData, false, "fonts"},
    {"desktop", UserFolder::kDesktop, false, ""},    {"document", UserFolder::kDocuments, false, ""},
    {"download", UserFolder::kDownload, false, ""},  {"audio", UserFolder::kMusic, false, ""},
    {"picture", UserFolder::kPictures, false, ""},   {"publicShare", UserFolder::kPublicShare, false, ""},
    {"template", UserFolder::kTemplates, false, ""}, {"video", UserFolder::kVideos, false, ""},
    {"appConfig", UserFolder::kConfig, true, ""},    {"appData", UserFolder::kData, true, ""},
    {"appLocalData", UserFolder::kData, true, ""},   {"appCache", UserFolder::kCache, true, ""},
    {"appLog", UserFolder::kState, true, "logs"},
}};

// A linear, case-sensitive search; the first entry whose name matches wins.
const FolderName* find_folder(std::string_view name) {
  for (const auto& folder : FOLDERS) {
    if (folder.name == name) return &folder;
  }
  return nullptr;
}

CoreAnswer resolve_directory(CoreCall& c) {
  auto directory = c.args.text("directory");
  if (!directory) return Error{directory.error()};
  const FolderName* folder = find_folder(*directory);
  if (!folder) return c.args.invalid("directory", "unknown folder \"" + *directory + "\"");
  auto path = c.args.optional_text("path");
  if (!path) return Error{path.error()};
  std::string below;
  // An absent or empty path adds nothing below the folder.
  if (*path && !(*path)->empty()) {
    below = path_arith::normalize(**path);
    // The check runs on the normalized text, so ".." parts inside the path count only as they
    // remain after normalizing; an absolute path, ".." alone or one starting "../" is refused.
    if (path_arith::is_absolute(below) || below == ".." || below.starts_with("../")) {
      return c.args.invalid("path", "the path must be relative and stay inside the folder");
    }
  }
  auto system = window_system_of(c.runtime);
  if (!system) return Error{system.error()};
  // A failure to find the user folder is the call's answer.
  auto base = (*system)->user_folder(folder->base);
  if (!base) return Error{base.error()};
  std::vector<std::string> parts{base->string()};
  if (folder->per_app) parts.push_back(c.call.app.config().identifier);
  parts.emplace_back(folder->sub);
  // A path that normalizes to "." adds no part.
  if (below != ".") parts.push_back(below);
  return ordered_json(path_arith::join(parts));
}

CoreAnswer resolve(CoreCall& c) {
  auto paths = c.args.texts("paths");
  if (!paths) return Error{paths.error()};
  std::error_code error;
  // Relative paths are taken against the process's current folder, read at each call.
  std::filesystem::path cwd = std::filesystem::current_path(error);
  if (error) return make_error("could not read the current folder: " + error.message());
  return ordered_json(path_arith::resolve(*paths, cwd.string()));
}

CoreAnswer join(CoreCall& c) {
  auto paths = c.args.texts("paths");
  if (!paths) return Error{paths.error()};
  return ordered_json(path_arith::join(*paths));
}

// Commands that take one path text and answer from it alone.
template <typename Answer>
CoreAnswer on_path(CoreCall& c, Answer answer) {
  // One path text goes in and answer's result is sent back as JSON.
  auto path = c.args.text("path");
  if (!path) return Error{path.error()};
  return ordered_json(answer(*path));
}

CoreAnswer normalize(CoreCall& c) {
  return on_path(c, [](const std::string& p) { return path_arith::normalize(p); });
}
CoreAnswer dirname(CoreCall& c) {
  return on_path(c, [](const std::string& p) { return path_arith::dirname(p); });
}
CoreAnswer extname(CoreCall& c) {
  return on_path(c, [](const std::string& p) { return path_arith::extname(p); });
}
CoreAnswer is_absolute(CoreCall& c) {
  return on_path(c, [](const std::string& p) { return path_arith::is_absolute(p); });
}

CoreAnswer basename(CoreCall& c) {
  auto path = c.args.text("path");
  if (!path) return Error{path.error()};
  // An absent ext passes an empty text to basename.
  auto ext = c.args.optional_text("ext");
  if (!ext) return Error{ext.error()};
  return ordered_json(path_arith::basename(*path, ext->value_or("")));
}

// Maps each command name to its handler; run_core_command looks the command up here.
const CoreCommandTable PATH_COMMANDS = {
    {"resolve_directory", resolve_directory},
    {"resolve", resolve},
    {"normalize", normalize},
    {"join", join},
    {"dirname", dirname},
    {"extname", extname},
    {"basename", basename},
    {"is_absolute", is_absolute},
};

}  // namespace

// Answers what run_core_command answers for this table.
bool handle_path_command(Runtime& runtime, const std::string& command, Invoke& call) {
  return run_core_command(PATH_COMMANDS, runtime, command, call);
}

}  // namespace orvane::shell
