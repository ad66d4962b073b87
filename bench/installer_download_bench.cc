// Peak memory and time of a native update's download: an installer of
// --megabytes (default 200 MB), signed in the prehashed form, streamed over
// loopback HTTP into its private file, verified from that file and handed
// over (to a stand-in that opens nothing). Each repetition is one download,
// timed by the wall clock; the peak resident-set growth of the worst
// repetition is printed against the 16 MiB budget with their ratio, and the
// bench exits 1 over budget. Three repetitions unless --benchmark_repetitions
// says otherwise. The server is a child process, so its memory is not
// counted. Run by hand:
//   build/bench/bench_installer_download [--megabytes=N] [Google Benchmark flags]
#include <netinet/in.h>
#include <sodium.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "ratio_printer.h"
#include "support/minisign_signer.h"
#include "support/temp_dir.h"
#include "updater/updater.h"

namespace {

using namespace orvane;

constexpr std::size_t BLOCK = std::size_t{64} * 1024;
constexpr double BUDGET_MIB = 16.0;

// The installer's bytes, made again identically by the server and the
// signer: a Debian package's first bytes, then incompressible noise.
void fill_block(std::uint64_t index, std::vector<std::uint8_t>& block) {
  std::uint64_t state = 0x9E3779B97F4A7C15ULL ^ (index + 1) * 0xBF58476D1CE4E5B9ULL;
  for (std::uint8_t& byte : block) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    byte = static_cast<std::uint8_t>(state);
  }
  if (index == 0) {
    const std::string head = "!<arch>\ndebian-binary   ";
    std::copy(head.begin(), head.end(), block.begin());
  }
}

template <typename Sink>
void for_each_block(std::uint64_t size, Sink sink) {
  std::vector<std::uint8_t> block(BLOCK);
  for (std::uint64_t index = 0, sent = 0; sent < size; ++index) {
    fill_block(index, block);
    const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(BLOCK, size - sent));
    sink(block.data(), length);
    sent += length;
  }
}

// Answers each GET with the installer, one connection at a time, until killed.
[[noreturn]] void serve(int listener, std::uint64_t size) {
  std::signal(SIGPIPE, SIG_IGN);  // a client that went away ends only its own answer
  for (;;) {
    const int client = ::accept(listener, nullptr, nullptr);
    if (client < 0) ::_exit(1);
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t got = ::read(client, buffer, sizeof buffer);
      if (got <= 0) ::_exit(1);
      request.append(buffer, static_cast<std::size_t>(got));
    }
    const std::string head =
        "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " + std::to_string(size) +
        "\r\nConnection: close\r\n\r\n";
    bool open = true;
    auto send_all = [client, &open](const std::uint8_t* data, std::size_t length) {
      while (open && length > 0) {
        const ssize_t sent = ::write(client, data, length);
        if (sent <= 0) {
          open = false;
          return;
        }
        data += sent;
        length -= static_cast<std::size_t>(sent);
      }
    };
    send_all(reinterpret_cast<const std::uint8_t*>(head.data()), head.size());
    for_each_block(size, send_all);
    ::close(client);
  }
}

double status_mib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::strtod(line.c_str() + std::string(field).size(), nullptr) / 1024.0;
  }
  return 0;
}

// What every repetition shares: the server and the signed release.
struct Setup {
  std::uint64_t size = 0;
  pid_t server = -1;
  std::string url;
  testing::MinisignTestKey key;
  std::string signature;
  double worst_growth_mib = 0;
  bool measured = false;
};

Setup& setup() {
  static Setup shared;
  return shared;
}

// Serves the installer from a child process, forked before any thread of
// ours starts, and signs it.
bool prepare(std::uint64_t size) {
  Setup& s = setup();
  s.size = size;
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 1) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("listen");
    return false;
  }
  s.server = ::fork();
  if (s.server == 0) serve(listener, size);
  ::close(listener);
  if (s.server < 0) {
    std::perror("fork");
    return false;
  }
  s.url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/orvane.deb";

  s.key = testing::make_minisign_key();
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  for_each_block(size,
                 [&state](const std::uint8_t* data, std::size_t n) { crypto_generichash_update(&state, data, n); });
  std::array<std::uint8_t, 64> digest{};
  crypto_generichash_final(&state, digest.data(), digest.size());
  s.signature = testing::minisign_prehashed_signature_base64(s.key, digest);
  return true;
}

void BM_InstallerDownload(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) {
    testing::TempDir temp;
    updater::UpdaterSettings settings;
    settings.pubkey = testing::minisign_pubkey_base64(s.key);
    settings.public_key = *updater::decode_public_key(settings.pubkey);
    updater::HandOver hand_over;
    hand_over.data_dir = temp.path();
    bool opened = false;
    hand_over.open = [&opened](const std::filesystem::path&, std::string_view) -> Status {
      opened = true;
      return {};
    };
    hand_over.exit = [](int) {};
    const updater::Updater component(settings, shell::SemVer{1, 0, 4, {}, {}}, updater::make_curl_release_http(),
                                     hand_over);
    updater::Release release;
    release.version = "1.2.0";
    release.url = s.url;
    release.signature = s.signature;

    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
    const double before = status_mib("VmRSS:");
    const auto started = std::chrono::steady_clock::now();
    const Status installed =
        component.download_and_install(release, [](std::size_t, std::optional<std::uint64_t>) {}, {});
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    const double peak = status_mib("VmHWM:");
    if (!installed || !opened) {
      bench::skip_with_error(state,
                             "install failed: " + (installed ? std::string("nothing opened") : installed.error()));
      break;
    }
    state.SetIterationTime(took.count());
    s.worst_growth_mib = std::max(s.worst_growth_mib, peak - before);
    s.measured = true;
    state.counters["peak_rss_growth_MiB"] = peak - before;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.size));
}

// One download per repetition: each takes a second or more.
BENCHMARK(BM_InstallerDownload)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  long long megabytes = 200;
  if (!bench::take_flags(argc, argv, {{"--megabytes", &megabytes, 1, 1000}})) return 1;
  std::vector<char*> args = bench::with_default_flags(argc, argv, {"--benchmark_repetitions=3"});
  if (!bench::read_command_line(static_cast<int>(args.size()), args.data())) return 1;
  if (sodium_init() < 0) return 2;
  if (!prepare(static_cast<std::uint64_t>(megabytes) * 1000 * 1000)) return 2;
  const bool ran = bench::run_read_command_line().has_value();
  ::kill(setup().server, SIGTERM);
  ::waitpid(setup().server, nullptr, 0);
  if (!ran || !setup().measured) return 1;
  const double growth = setup().worst_growth_mib;
  std::printf("installer %lld MB, prehashed: largest peak RSS growth %.2f MiB, budget %.0f MiB, ratio %.3f\n",
              megabytes, growth, BUDGET_MIB, growth / BUDGET_MIB);
  return growth <= BUDGET_MIB ? 0 : 1;
}
