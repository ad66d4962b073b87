#include "lib/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sodium.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <utility>

namespace orvane::lib {
namespace {

constexpr std::string_view REQUEST = "present\n";
constexpr std::string_view PRESENTED = "presented\n";
constexpr std::string_view NOT_PRESENTED = "not presented\n";
constexpr std::size_t MAX_MESSAGE_BYTES = 64;
// What the listener gives one connection to send its request, and the window to be presented.
constexpr std::chrono::milliseconds REQUEST_TIMEOUT{2000};
constexpr std::chrono::milliseconds PRESENT_TIMEOUT{3000};
// Between tries while the holder of the lock is starting or ending.
constexpr std::chrono::milliseconds RETRY_PAUSE{50};
constexpr int LISTEN_BACKLOG = 8;

using Clock = std::chrono::steady_clock;

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

int ms_left(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

// Waits for `events` on `fd` until the deadline; false on time-out, on an
// error, or when `wake` (if any) becomes readable first.
bool wait_for(int fd, short events, Clock::time_point deadline, int wake = -1) {
  for (;;) {
    pollfd fds[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
    const int ready = ::poll(fds, wake >= 0 ? 2 : 1, ms_left(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || fds[1].revents != 0) return false;
    return (fds[0].revents & events) != 0;
  }
}

bool send_all(int fd, std::string_view text, Clock::time_point deadline, int wake = -1) {
  while (!text.empty()) {
    if (!wait_for(fd, POLLOUT, deadline, wake)) return false;
    const ssize_t sent = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// One line, its newline included, of at most MAX_MESSAGE_BYTES.
std::optional<std::string> read_line(int fd, Clock::time_point deadline, int wake = -1) {
  std::string line;
  while (line.size() < MAX_MESSAGE_BYTES) {
    if (!wait_for(fd, POLLIN, deadline, wake)) return std::nullopt;
    char buffer[MAX_MESSAGE_BYTES];
    const ssize_t got = ::recv(fd, buffer, MAX_MESSAGE_BYTES - line.size(), 0);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) return std::nullopt;
    line.append(buffer, static_cast<std::size_t>(got));
    if (const auto end = line.find('\n'); end != std::string::npos) return line.substr(0, end + 1);
  }
  return std::nullopt;
}

std::optional<sockaddr_un> address_of(const std::filesystem::path& socket) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = socket.native();
  if (text.empty() || text.size() >= sizeof address.sun_path) return std::nullopt;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

std::optional<ucred> peer_of(int fd) {
  ucred peer{};
  socklen_t length = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return std::nullopt;
  return peer;
}

enum class Answer { kPresented, kNone, kParentHolds };

Answer ask_to_present(const std::filesystem::path& socket, Clock::time_point deadline) {
  const auto address = address_of(socket);
  if (!address) return Answer::kNone;
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return Answer::kNone;
  // A Unix socket connects at once or fails (EAGAIN: its backlog is full).
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) return Answer::kNone;
  // The credentials are those of the process that listens.
  const auto peer = peer_of(fd.get());
  if (!peer || peer->uid != ::geteuid()) return Answer::kNone;
  if (peer->pid == ::getppid()) return Answer::kParentHolds;
  if (!send_all(fd.get(), REQUEST, deadline)) return Answer::kNone;
  const auto reply = read_line(fd.get(), deadline);
  return reply && *reply == PRESENTED ? Answer::kPresented : Answer::kNone;
}

// A restart: the parent started this process and ends right after; its lock
// goes with it.
void wait_for_parent_end(Clock::time_point deadline) {
  const pid_t parent = ::getppid();
  // By number: glibc 2.36 declares pidfd_open without C linkage.
  Fd process(static_cast<int>(::syscall(SYS_pidfd_open, parent, 0)));
  // The parent may have ended before the descriptor was made, and its number reused.
  if (!process || ::getppid() != parent) return;
  wait_for(process.get(), POLLIN, deadline);
}

bool private_folder(const std::filesystem::path& folder) {
  struct stat info {};
  return folder.is_absolute() && ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

std::string folder_hash(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::path real = std::filesystem::canonical(folder, error);
  if (error) real = folder;
  const std::string& text = real.native();
  unsigned char digest[8];
  // The hash needs none of what a failed initialisation would leave out.
  [[maybe_unused]] const int initialised = sodium_init();
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(text.data()), text.size(), nullptr,
                     0);
  char hex[2 * sizeof digest + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

}  // namespace

std::filesystem::path hand_over_socket(const std::filesystem::path& data_dir,
                                       const std::optional<std::filesystem::path>& runtime_dir) {
  if (runtime_dir && private_folder(*runtime_dir)) return *runtime_dir / ("orvane-" + folder_hash(data_dir) + ".sock");
  return data_dir / INSTANCE_SOCKET_FILE;
}

std::filesystem::path hand_over_socket(const std::filesystem::path& data_dir) {
  const char* runtime_dir = std::getenv("XDG_RUNTIME_DIR");
  if (runtime_dir == nullptr || *runtime_dir == '\0') return hand_over_socket(data_dir, std::nullopt);
  return hand_over_socket(data_dir, std::filesystem::path(runtime_dir));
}

Result<SingleInstance::Claim> SingleInstance::claim(const std::filesystem::path& data_dir,
                                                    const std::filesystem::path& socket,
                                                    std::chrono::milliseconds timeout) {
  std::error_code error;
  std::filesystem::create_directories(data_dir, error);
  if (error) return make_error("could not create " + data_dir.string() + ": " + error.message());
  const std::filesystem::path lock_path = data_dir / INSTANCE_LOCK_FILE;
  // Close-on-exec: the installer and the web processes must not keep the lock after this process.
  Fd lock(::open(lock_path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock) return make_error("could not open " + lock_path.string() + ": " + std::strerror(errno));

  auto deadline = Clock::now() + timeout;
  bool waited_for_parent = false;
  for (;;) {
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
      std::unique_ptr<SingleInstance> instance(new SingleInstance(lock.release(), socket));
      return Claim{Outcome::kFirst, std::move(instance)};
    }
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return make_error("could not lock " + lock_path.string() + ": " + std::strerror(errno));
    const Answer answer = ask_to_present(socket, deadline);
    if (answer == Answer::kPresented) return Claim{Outcome::kHandedOver, nullptr};
    if (answer == Answer::kParentHolds && !waited_for_parent) {
      waited_for_parent = true;
      wait_for_parent_end(Clock::now() + timeout);
      deadline = Clock::now() + timeout;
      continue;
    }
    if (Clock::now() >= deadline) return Claim{Outcome::kNotReached, nullptr};
    ::poll(nullptr, 0, std::min(ms_left(deadline), static_cast<int>(RETRY_PAUSE.count())));
  }
}

SingleInstance::SingleInstance(int lock_fd, std::filesystem::path socket)
    : lock_fd_(lock_fd), socket_(std::move(socket)) {
  const auto address = address_of(socket_);
  if (!address) return;
  // Only the holder of the lock names the socket: one found here was left by
  // a copy that has ended.
  struct stat info {};
  if (::lstat(socket_.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) ::unlink(socket_.c_str());
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd || ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) return;
  ::chmod(socket_.c_str(), 0600);
  if (::listen(fd.get(), LISTEN_BACKLOG) != 0) {
    ::unlink(socket_.c_str());
    return;
  }
  listen_fd_ = fd.release();
}

SingleInstance::~SingleInstance() {
  if (server_.joinable()) {
    const std::uint64_t stop = 1;
    (void)!::write(wake_fd_, &stop, sizeof stop);
    server_.join();
  }
  if (listen_fd_ >= 0) {
    ::unlink(socket_.c_str());
    ::close(listen_fd_);
  }
  if (wake_fd_ >= 0) ::close(wake_fd_);
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

void SingleInstance::serve(Presenter present) {
  if (listen_fd_ < 0 || server_.joinable()) return;
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC);
  if (wake_fd_ < 0) return;
  server_ = std::thread([this, present = std::move(present)] {
    pthread_setname_np(pthread_self(), "hand-over");
    serve_loop(present);
  });
}

void SingleInstance::serve_loop(const Presenter& present) {
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    Fd client(::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!client) {
      // Out of descriptors, say: wait a moment rather than spin.
      if (errno != EAGAIN && errno != EINTR && errno != ECONNABORTED) {
        pollfd wake{wake_fd_, POLLIN, 0};
        if (::poll(&wake, 1, 100) > 0) return;
      }
      continue;
    }
    const auto peer = peer_of(client.get());
    if (!peer || peer->uid != ::geteuid()) continue;
    const auto request = read_line(client.get(), Clock::now() + REQUEST_TIMEOUT, wake_fd_);
    if (!request || *request != REQUEST) continue;

    auto outcome = std::make_shared<std::promise<bool>>();
    std::future<bool> presented = outcome->get_future();
    present([outcome](bool shown) {
      try {
        outcome->set_value(shown);
      } catch (const std::future_error&) {
        // Answered already.
      }
    });
    bool shown = false;
    if (presented.wait_for(PRESENT_TIMEOUT) == std::future_status::ready) {
      try {
        shown = presented.get();
      } catch (const std::future_error&) {
        // Dropped unanswered: the window went first.
      }
    }
    send_all(client.get(), shown ? PRESENTED : NOT_PRESENTED, Clock::now() + REQUEST_TIMEOUT, wake_fd_);
  }
}

}  // namespace orvane::lib
