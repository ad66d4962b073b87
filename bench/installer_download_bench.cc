// Peak memory of a native update's download: a 200 MB installer, signed in
// the prehashed form, streamed over loopback HTTP into its private file,
// verified from that file and handed over (to a stand-in that opens
// nothing). Prints the growth of the peak resident set against the 16 MiB
// budget and their ratio; exits 1 over budget. Run by hand:
//   build/bench/bench_installer_download [megabytes]
// The server is a child process, so its memory is not counted.
#include <netinet/in.h>
#include <sodium.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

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

// Answers one GET with the installer, then ends.
[[noreturn]] void serve_once(int listener, std::uint64_t size) {
  const int client = ::accept(listener, nullptr, nullptr);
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
  auto send_all = [client](const std::uint8_t* data, std::size_t length) {
    while (length > 0) {
      const ssize_t sent = ::write(client, data, length);
      if (sent <= 0) ::_exit(1);
      data += sent;
      length -= static_cast<std::size_t>(sent);
    }
  };
  send_all(reinterpret_cast<const std::uint8_t*>(head.data()), head.size());
  for_each_block(size, send_all);
  ::close(client);
  ::_exit(0);
}

double status_mib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::strtod(line.c_str() + std::string(field).size(), nullptr) / 1024.0;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t size = (argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 200) * 1000 * 1000;
  if (sodium_init() < 0) return 2;

  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 1) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("listen");
    return 2;
  }
  const pid_t server = ::fork();
  if (server == 0) serve_once(listener, size);
  ::close(listener);

  const testing::MinisignTestKey key = testing::make_minisign_key();
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  for_each_block(size,
                 [&state](const std::uint8_t* data, std::size_t n) { crypto_generichash_update(&state, data, n); });
  std::array<std::uint8_t, 64> digest{};
  crypto_generichash_final(&state, digest.data(), digest.size());

  testing::TempDir temp;
  updater::UpdaterSettings settings;
  settings.pubkey = testing::minisign_pubkey_base64(key);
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
  release.url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/orvane.deb";
  release.signature = testing::minisign_prehashed_signature_base64(key, digest);

  std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
  const double before = status_mib("VmRSS:");
  const Status installed =
      component.download_and_install(release, [](std::size_t, std::optional<std::uint64_t>) {}, {});
  const double peak = status_mib("VmHWM:");
  ::waitpid(server, nullptr, 0);
  if (!installed || !opened) {
    std::fprintf(stderr, "install failed: %s\n", installed ? "nothing opened" : installed.error().c_str());
    return 2;
  }
  const double growth = peak - before;
  std::printf("installer %llu MB, prehashed: peak RSS growth %.2f MiB, budget %.0f MiB, ratio %.3f\n",
              static_cast<unsigned long long>(size / 1000 / 1000), growth, BUDGET_MIB, growth / BUDGET_MIB);
  return growth <= BUDGET_MIB ? 0 : 1;
}
