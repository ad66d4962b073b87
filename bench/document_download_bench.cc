// Streaming a download into the documents folder: bytes per second through
// the copy loop (one 64 KiB chunk per write) and the events the throttle lets
// through. Run by hand: build-*/bench/bench_document_download.
#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <memory>

#include "documents/document_download.h"
#include "documents/fake_document_client.h"
#include "ratio_printer.h"

namespace {

namespace fs = std::filesystem;
using orvane::Result;
using orvane::Status;
using namespace orvane::documents;

// Times download_document_file against a fake client whose body is state.range(0) bytes. It also
// counts the events the context receives.
void BM_DownloadStream(benchmark::State& state) {
  const auto body = static_cast<std::uint64_t>(state.range(0));
  // A fixed folder under the temp directory serves as the documents folder; it is removed when the
  // benchmark ends.
  const fs::path home = fs::temp_directory_path() / "orvane-bench-download";
  fs::create_directories(home);
  std::atomic<std::uint64_t> events{0};
  // The first callback gives the documents folder. The second counts every event it is handed and
  // reports success.
  DocumentContext context{[home]() -> Result<fs::path> { return home; },
                          [&events](std::string_view, const std::string&) -> Status {
                            ++events;
                            return {};
                          }};
  DownloadSettings settings;
  // Each download gets a fresh fake client built for `body` bytes.
  settings.client = [body] {
    return std::make_unique<test::FakeDocumentClient>(test::respond(body, std::to_string(body)));
  };
  for (auto _ : state) {
    auto stored = download_document_file(context, "https://orvane.cloud/bench.bin", std::nullopt, settings);
    if (!stored) {
      orvane::bench::skip_with_error(state, stored.error());
      break;
    }
    // Removing the stored file is left out of the timing, so each iteration writes a new file.
    state.PauseTiming();
    fs::remove(stored->path);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body));
  // Total events divided by iterations; for example, 64 events over 4 iterations gives 16 per
  // download.
  state.counters["events_per_download"] =
      benchmark::Counter(static_cast<double>(events.load()) / static_cast<double>(state.iterations()));
  fs::remove_all(home);
}
// Runs with a 1 MiB body and a 64 MiB body.
BENCHMARK(BM_DownloadStream)->Arg(1 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

// Times one report call with the count growing by one chunk each time and no total size known.
void BM_TrackerReport(benchmark::State& state) {
  DocumentProgressTracker tracker([](std::string_view, const std::string&) -> Status { return {}; }, "a.bin");
  std::uint64_t count = 0;
  for (auto _ : state) {
    count += DOWNLOAD_CHUNK_BYTES;
    tracker.report(count, std::nullopt);
  }
}
BENCHMARK(BM_TrackerReport)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return orvane::bench::run_benchmarks(argc, argv); }
