// Installing a 64 MiB bundle of a few thousand files into a fresh store,
// against the `unzip` program unpacking the same archive on the same file
// system. Like with like: the durable install (its files reach stable
// storage through one syncfs before the version folder is published) against
// `unzip -q` followed by `sync -f` (syncfs of that file system); the install
// without any sync against `unzip -q` alone; and the install that syncs each
// file and folder by itself against `unzip -q` plus `sync -f`.
//
// Every case is timed by the wall clock around its own work (the children's
// time included); the folders are cleared and synced, untimed, before each
// repetition. Five repetitions in random order unless --benchmark_repetitions
// and --benchmark_enable_random_interleaving say otherwise. The bundle goes
// under a fresh folder in $TMPDIR (the store normally lives on the home file
// system, so point $TMPDIR there). Run by hand: build/bench/bench_bundle_install
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "assets/asset_check.h"
#include "assets/bundle_fixture.h"
#include "assets/bundle_install.h"
#include "assets/file_io.h"
#include "embedded_script_bench.h"
#include "ratio_printer.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace orvane::assets;
using orvane::bench::skip_with_error;

constexpr std::size_t kFileBytes = std::size_t{24} * 1024;
constexpr std::size_t kFolders = 64;

// The folder of this run, made fresh so that two runs never share one.
fs::path& run_folder() {
  static fs::path folder;
  return folder;
}

// Half incompressible (like the images of a front end), half text made of a
// small vocabulary (like its scripts).
std::string filler_file(std::mt19937_64& random) {
  static const std::vector<std::string> words = {"const ", "return ", "function", "(",       ")",     "{",      "}",
                                                 ";\n",    "this.",   "value",    "=",       "=>",    "await ", "if ",
                                                 "else ",  "new ",    "Promise",  "resolve", "state", "render", "props",
                                                 ".map",   "null",    "true",     "false",   ", "};
  std::string bytes(kFileBytes / 2, '\0');
  for (std::size_t at = 0; at + 8 <= bytes.size(); at += 8) {
    const std::uint64_t word = random();
    std::memcpy(bytes.data() + at, &word, sizeof word);
  }
  while (bytes.size() < kFileBytes) bytes += words[random() % words.size()];
  bytes.resize(kFileBytes);
  return bytes;
}

// The embedded front end at the top (it holds index.html, which an install
// requires), then filler files in kFolders folders until the archive is just
// under the bundle limit.
std::vector<std::uint8_t> make_bundle(std::size_t filler_files) {
  std::vector<orvane::testing::ZipEntry> entries;
  for (const auto& file : orvane::bench::table().embedded_files) {
    auto bytes = orvane::bench::table().find_asset(file.path);
    if (bytes) entries.push_back({std::string(file.path.substr(1)), std::string(bytes->begin(), bytes->end()), true});
  }
  std::mt19937_64 random(21);
  for (std::size_t i = 0; i < filler_files; ++i) {
    entries.push_back({"assets/part" + std::to_string(i % kFolders) + "/chunk-" + std::to_string(i) + ".js",
                       filler_file(random), true});
  }
  return orvane::testing::make_zip(entries);
}

struct Bundle {
  std::vector<std::uint8_t> bytes;
  std::size_t files = 0;
  fs::path archive;
};

const Bundle& bundle() {
  static const Bundle made = [] {
    // About 15 KiB of archive per filler file; one correction if overshot.
    std::size_t filler = (BUNDLE_LIMIT - std::size_t{512} * 1024) / (std::size_t{15} * 1024);
    Bundle out{make_bundle(filler), 0, run_folder() / "bundle.zip"};
    if (out.bytes.size() > BUNDLE_LIMIT) {
      const double share =
          static_cast<double>(BUNDLE_LIMIT - std::size_t{256} * 1024) / static_cast<double>(out.bytes.size());
      filler = static_cast<std::size_t>(static_cast<double>(filler) * share);
      out.bytes = make_bundle(filler);
    }
    out.files = filler + orvane::bench::table().embedded_files.size();
    std::ofstream(out.archive, std::ios::binary)
        .write(reinterpret_cast<const char*>(out.bytes.data()), static_cast<std::streamsize>(out.bytes.size()));
    return out;
  }();
  return made;
}

// The other way to durability: each file and folder of the staging folder
// synced by itself.
class EachFileSynced : public SystemDisk {
 public:
  std::error_code sync_file_system(int fd) override {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    std::error_code error;
    const fs::path staging = fs::read_symlink(link, error);
    if (error) return error;
    for (auto it = fs::recursive_directory_iterator(staging, error); !error && it != fs::end(it); it.increment(error)) {
      FileHandle file = open_file(it->path(), O_RDONLY);
      if (std::error_code synced = sync(file.get())) return synced;
    }
    if (error) return error;
    return sync(fd);
  }
};

class NoSync : public SystemDisk {
 public:
  std::error_code sync(int) override { return {}; }
  std::error_code sync_file_system(int) override { return {}; }
};

// Runs a program to its end; an error text when it could not start or failed.
std::optional<std::string> run_program(std::vector<std::string> words) {
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int status = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
    return words[0] + " could not start (is it installed?)";
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return words[0] + " failed";
  return std::nullopt;
}

// Clears `target` and makes the file system's pending writes durable, so
// that no case pays for the clean-up of the one before.
std::optional<std::string> fresh(const fs::path& target) {
  std::error_code error;
  fs::remove_all(target, error);
  if (error) return "could not clear " + target.string() + ": " + error.message();
  return run_program({"sync", "-f", run_folder().string()});
}

// Times `work` by the wall clock, once per iteration, after `prepare`.
void timed(benchmark::State& state, const fs::path& target, const std::function<std::optional<std::string>()>& prepare,
           const std::function<std::optional<std::string>()>& work) {
  const Bundle& archive = bundle();
  for (auto _ : state) {
    if (auto failed = fresh(target)) return skip_with_error(state, *failed);
    if (auto failed = prepare()) return skip_with_error(state, *failed);
    const auto start = std::chrono::steady_clock::now();
    auto failed = work();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (failed) return skip_with_error(state, *failed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * archive.bytes.size()));
  state.SetLabel(std::to_string(archive.files) + " files");
}

void install_with(benchmark::State& state, StoreDisk& disk) {
  const fs::path root = run_folder() / "store";
  timed(
      state, root,
      [&]() -> std::optional<std::string> {
        std::error_code error;
        fs::create_directories(root / "versions", error);
        if (error) return "could not create the store: " + error.message();
        return std::nullopt;
      },
      [&]() -> std::optional<std::string> {
        auto installed = install_asset_bundle(root, 7, bundle().bytes, disk);
        if (!installed) return installed.error();
        return std::nullopt;
      });
}

void unzip_with(benchmark::State& state, bool sync) {
  const fs::path target = run_folder() / "unzipped";
  timed(
      state, target, [] { return std::optional<std::string>(); },
      [&]() -> std::optional<std::string> {
        if (auto failed = run_program({"unzip", "-q", "-o", bundle().archive.string(), "-d", target.string()}))
          return failed;
        if (sync) return run_program({"sync", "-f", target.string()});
        return std::nullopt;
      });
}

void BM_InstallBundle(benchmark::State& state) { install_with(state, *system_disk()); }
void BM_InstallEachFileSynced(benchmark::State& state) {
  EachFileSynced disk;
  install_with(state, disk);
}
void BM_InstallNoSync(benchmark::State& state) {
  NoSync disk;
  install_with(state, disk);
}
void BM_UnzipSync(benchmark::State& state) { unzip_with(state, true); }
void BM_UnzipQuiet(benchmark::State& state) { unzip_with(state, false); }

// One iteration per repetition: each takes a second or more.
BENCHMARK(BM_InstallBundle)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_UnzipSync)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_InstallNoSync)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_UnzipQuiet)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_InstallEachFileSynced)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

std::string file_system_of(const fs::path& folder) {
  struct statfs info {};
  if (statfs(folder.c_str(), &info) != 0) return "unknown";
  switch (static_cast<unsigned long>(info.f_type)) {
    case 0xEF53: return "ext4";
    case 0x9123683E: return "btrfs";
    case 0x58465342: return "xfs";
    case 0x01021994: return "tmpfs (syncs do nothing)";
    case 0x794C7630: return "overlayfs";
    default: return "type 0x" + std::to_string(static_cast<unsigned long>(info.f_type));
  }
}

}  // namespace

// Prints each install's speed as a share of its unzip counterpart's: the
// durable install's goal is at least 0.7.
int main(int argc, char** argv) {
  std::vector<char*> args = orvane::bench::with_default_flags(
      argc, argv, {"--benchmark_repetitions=5", "--benchmark_enable_random_interleaving=true"});
  if (!orvane::bench::read_command_line(static_cast<int>(args.size()), args.data())) return 1;
  std::string pattern = (fs::temp_directory_path() / "orvane-bench-install-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  run_folder() = pattern;
  std::printf("folders under %s (%s)\n", run_folder().c_str(), file_system_of(run_folder()).c_str());
  std::optional<orvane::bench::MedianTimes> times = orvane::bench::run_read_command_line();
  std::error_code ignored;
  fs::remove_all(run_folder(), ignored);
  if (!times) return 1;
  bool printed = true;
  for (const auto& [install, unzip, label] :
       {std::tuple{"BM_InstallBundle", "BM_UnzipSync",
                   "durable install speed / (unzip -q + sync -f) speed (goal: at least 0.7)"},
        std::tuple{"BM_InstallNoSync", "BM_UnzipQuiet", "install without sync speed / unzip -q speed"},
        std::tuple{"BM_InstallEachFileSynced", "BM_UnzipSync",
                   "install syncing each file speed / (unzip -q + sync -f) speed"}}) {
    printed = orvane::bench::print_ratio(*times, unzip, install, label) && printed;
  }
  return printed ? 0 : 1;
}
