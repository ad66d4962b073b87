// A 64 MiB bundle fetched over loopback HTTPS by the asset store's client
// (fetch_bytes_limited, held in memory) against the curl program fetching the
// same URL into /dev/null. Prints the ratio of the median times; the goal is
// at most 1.2. Run by hand: build/bench/bench_bundle_fetch.
#include <spawn.h>
#include <sys/wait.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "assets/asset_check.h"
#include "assets/fetch_bytes.h"
#include "ratio_printer.h"
#include "support/misbehaving_server.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

using namespace orvane;

const std::string kBundlePath = "/app-assets/bundles/bench.zip";

// One loopback server for the whole run, serving BUNDLE_LIMIT bytes that do
// not compress.
struct Served {
  testing::TempDir temp;
  testing::MisbehavingServer server{temp.path()};
  std::string url = server.https_url() + kBundlePath;

  Served() {
    std::string body(assets::BUNDLE_LIMIT, '\0');
    std::mt19937_64 random(8);
    for (std::size_t at = 0; at + 8 <= body.size(); at += 8) {
      const std::uint64_t word = random();
      std::memcpy(body.data() + at, &word, sizeof word);
    }
    server.serve(kBundlePath, std::move(body));
  }
};

Served& served() {
  static Served instance;
  return instance;
}

void BM_FetchBundle(benchmark::State& state) {
  Served& bundle = served();
  auto client = assets::make_curl_http_client({bundle.server.ca_file().string()});
  for (auto _ : state) {
    auto body = assets::fetch_bytes_limited(*client, bundle.url, assets::BUNDLE_LIMIT, TransferSize::large);
    if (!body || body->size() != assets::BUNDLE_LIMIT) {
      bench::skip_with_error(state, body ? "short body" : body.error());
      break;
    }
    benchmark::DoNotOptimize(body->data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * assets::BUNDLE_LIMIT));
}

void BM_CurlProgram(benchmark::State& state) {
  Served& bundle = served();
  const std::string ca = bundle.server.ca_file().string();
  std::vector<std::string> words{"curl", "--silent", "--show-error", "--fail",  "--cacert",
                                 ca,     "--output", "/dev/null",    bundle.url};
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  for (auto _ : state) {
    pid_t child = 0;
    int status = 0;
    if (posix_spawnp(&child, "curl", nullptr, nullptr, argv.data(), environ) != 0 ||
        waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      bench::skip_with_error(state, "the curl program failed (is it installed?)");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * assets::BUNDLE_LIMIT));
}

BENCHMARK(BM_FetchBundle)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlProgram)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Five repetitions, in random order, unless the command line says otherwise.
int main(int argc, char** argv) {
  std::vector<char*> args = orvane::bench::with_default_flags(
      argc, argv, {"--benchmark_repetitions=5", "--benchmark_enable_random_interleaving=true"});
  return orvane::bench::run_and_print_ratio(static_cast<int>(args.size()), args.data(), "BM_FetchBundle",
                                            "BM_CurlProgram", "bundle fetch / curl");
}
