// Installing a bundle of the embedded front end (every file, deflated) into a
// fresh store, against `unzip -q` of the same archive into a fresh folder.
// The install makes its files durable before it publishes them; the other
// variants show what that costs: no sync at all, or every file and folder
// synced one by one instead of one syncfs. Run by hand:
// build/bench/bench_bundle_install; the folders go under $TMPDIR (the store
// normally lives on the home file system, so point $TMPDIR there).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "assets/bundle_fixture.h"
#include "assets/bundle_install.h"
#include "assets/file_io.h"
#include "embedded_script_bench.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace orvane::assets;

// The embedded files `copies` times over: the first copy at the top, each
// further one in a folder of its own.
const std::vector<std::uint8_t>& bundle(int copies) {
  static std::map<int, std::vector<std::uint8_t>> made;
  auto [at, fresh] = made.try_emplace(copies);
  if (!fresh) return at->second;
  std::vector<orvane::testing::ZipEntry> entries;
  for (int copy = 0; copy < copies; ++copy) {
    const std::string folder = copy == 0 ? "" : "copy" + std::to_string(copy) + "/";
    for (const auto& file : orvane::bench::table().embedded_files) {
      auto bytes = orvane::bench::table().find_asset(file.path);
      if (!bytes) continue;
      entries.push_back({folder + std::string(file.path.substr(1)), std::string(bytes->begin(), bytes->end()), true});
    }
  }
  at->second = orvane::testing::make_zip(entries);
  return at->second;
}

fs::path bench_folder() { return fs::temp_directory_path() / "orvane-bench-install"; }

// The other way to durability: each file and folder of the staging folder
// synced by itself.
class EachFileSynced : public SystemDisk {
 public:
  std::error_code sync_file_system(int fd) override {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const fs::path staging = fs::read_symlink(link);
    for (const auto& entry : fs::recursive_directory_iterator(staging)) {
      FileHandle file = open_file(entry.path(), O_RDONLY);
      if (std::error_code error = sync(file.get())) return error;
    }
    return sync(fd);
  }
};

class NoSync : public SystemDisk {
 public:
  std::error_code sync(int) override { return {}; }
  std::error_code sync_file_system(int) override { return {}; }
};

void install_with(benchmark::State& state, StoreDisk& disk) {
  const fs::path root = bench_folder() / "store";
  const std::vector<std::uint8_t>& bytes = bundle(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(root);
    fs::create_directories(root / "versions");
    state.ResumeTiming();
    auto installed = install_asset_bundle(root, 7, bytes, disk);
    if (!installed) return state.SkipWithError(installed.error().c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  fs::remove_all(bench_folder());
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

void BM_UnzipQuiet(benchmark::State& state) {
  const fs::path archive = bench_folder() / "bundle.zip";
  const fs::path target = bench_folder() / "unzipped";
  fs::create_directories(bench_folder());
  const std::vector<std::uint8_t>& bytes = bundle(static_cast<int>(state.range(0)));
  std::ofstream(archive, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  std::vector<std::string> words = {"unzip", "-q", "-o", archive.string(), "-d", target.string()};
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(target);
    state.ResumeTiming();
    pid_t pid = 0;
    int status = 0;
    if (posix_spawnp(&pid, "unzip", nullptr, nullptr, argv.data(), environ) != 0 || waitpid(pid, &status, 0) != pid ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      return state.SkipWithError("unzip -q failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  fs::remove_all(bench_folder());
}

BENCHMARK(BM_InstallBundle)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InstallEachFileSynced)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InstallNoSync)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnzipQuiet)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace

// Prints the install's speed as a share of unzip's: at least 0.7 is the goal.
int main(int argc, char** argv) {
  std::optional<orvane::bench::MedianTimes> times = orvane::bench::run_for_median_times(argc, argv);
  if (!times) return 1;
  for (const char* size : {"/1", "/8"}) {
    const double unzip = times->ns[std::string("BM_UnzipQuiet") + size];
    for (const char* name : {"BM_InstallBundle", "BM_InstallEachFileSynced", "BM_InstallNoSync"}) {
      const double install = times->ns[name + std::string(size)];
      if (install > 0 && unzip > 0) std::printf("%s%s speed / unzip -q speed: %.2f\n", name, size, unzip / install);
    }
  }
  return 0;
}
