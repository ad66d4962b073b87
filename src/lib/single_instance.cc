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
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <utility>

#include "common/private_folder.h"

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
// How long a name still held by the copy that has just let the lock go is tried again.
constexpr std::chrono::milliseconds BIND_RETRY{2000};
constexpr int LISTEN_BACKLOG = 8;

using Clock = std::chrono::steady_clock;

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = other.release();
    }
    return *this;
  }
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
  // Rounded up: a wait of less than a millisecond is not a wait of none.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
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

struct Address {
  sockaddr_un address{};
  socklen_t length = 0;
};

// An abstract name: a leading NUL byte, then the name, its length counted.
std::optional<Address> address_of(std::string_view name) {
  Address out;
  out.address.sun_family = AF_UNIX;
  if (name.empty() || name.size() + 1 > sizeof out.address.sun_path) return std::nullopt;
  std::memcpy(out.address.sun_path + 1, name.data(), name.size());
  out.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  return out;
}

// As `ss` and /proc/net/unix show it.
std::string shown(std::string_view name) { return "@" + std::string(name); }

std::optional<ucred> peer_of(int fd) {
  ucred peer{};
  socklen_t length = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return std::nullopt;
  return peer;
}

// A connection to whoever listens on `name`; -1 with errno set when none.
Fd connect_to(std::string_view name) {
  const auto address = address_of(name);
  if (!address) {
    errno = ENAMETOOLONG;
    return Fd();
  }
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return fd;
  // A Unix socket connects at once or fails (EAGAIN: its backlog is full).
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address->address), address->length) != 0) {
    const int failure = errno;
    ::close(fd.release());
    errno = failure;
  }
  return fd;
}

enum class Answer { kPresented, kParentHolds, kNotListening, kBusy, kOtherUser, kNoAnswer, kNotShown };

struct Asked {
  Answer answer;
  uid_t uid = 0;  // with kOtherUser
};

Asked ask_to_present(std::string_view socket_name, Clock::time_point deadline) {
  Fd fd = connect_to(socket_name);
  if (!fd) return {errno == EAGAIN ? Answer::kBusy : Answer::kNotListening};
  // The credentials are those of the process that listens.
  const auto peer = peer_of(fd.get());
  if (!peer) return {Answer::kNotListening};
  if (peer->uid != ::geteuid()) return {Answer::kOtherUser, peer->uid};
  if (peer->pid == ::getppid()) return {Answer::kParentHolds};
  if (!send_all(fd.get(), REQUEST, deadline)) return {Answer::kNoAnswer};
  const auto reply = read_line(fd.get(), deadline);
  if (!reply) return {Answer::kNoAnswer};
  return {*reply == PRESENTED ? Answer::kPresented : Answer::kNotShown};
}

std::string why_not_presented(const Asked& asked, std::string_view socket_name, std::chrono::milliseconds timeout) {
  switch (asked.answer) {
    case Answer::kNotListening: return "nothing listens on its hand-over socket " + shown(socket_name);
    case Answer::kBusy: return "its hand-over socket " + shown(socket_name) + " is busy with other starts";
    case Answer::kOtherUser:
      return "its hand-over socket " + shown(socket_name) + " is held by another user (uid " +
             std::to_string(asked.uid) + ")";
    case Answer::kNotShown: return "it could not show its window";
    case Answer::kNoAnswer:
    case Answer::kParentHolds:
    case Answer::kPresented: break;
  }
  const auto ms = timeout.count();
  return "it did not answer within " + (ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms");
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

std::string kind_of(mode_t mode) {
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a regular file";
}

Error cannot_start(const std::filesystem::path& lock_path, const std::string& what) {
  return Error{"Orvane cannot start: " + lock_path.string() + " " + what + ". Remove it and start Orvane again."};
}

// The lock file, this user's regular file. Opened without blocking and never
// through a link, so that whatever else sits at its path is refused at once:
// a named pipe would block a plain open until a writer came.
Result<Fd> open_lock_file(const std::filesystem::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600));
  struct stat info {};
  if (!fd) {
    const int failure = errno;
    if (::lstat(path.c_str(), &info) != 0) {
      return Error{"Orvane cannot start: could not create " + path.string() + ": " + std::strerror(failure)};
    }
    if (S_ISREG(info.st_mode)) {
      return cannot_start(path, std::string("cannot be opened (") + std::strerror(failure) + ")");
    }
  } else if (::fstat(fd.get(), &info) != 0) {
    return cannot_start(path, std::string("cannot be read (") + std::strerror(errno) + ")");
  }
  if (!S_ISREG(info.st_mode)) return cannot_start(path, "is " + kind_of(info.st_mode) + ", not Orvane's lock file");
  if (info.st_uid != ::geteuid()) {
    return cannot_start(path, "belongs to another user (uid " + std::to_string(info.st_uid) + ")");
  }
  return fd;
}

// Who holds the name, for the user: another user, or another of this user's processes.
std::string holder_of(std::string_view socket_name) {
  Fd fd = connect_to(socket_name);
  const auto peer = fd ? peer_of(fd.get()) : std::nullopt;
  if (!peer) return "the name " + shown(socket_name) + " is taken";
  if (peer->uid != ::geteuid()) {
    return "the name " + shown(socket_name) + " is held by another user (uid " + std::to_string(peer->uid) + ")";
  }
  return "the name " + shown(socket_name) + " is held by another process (pid " + std::to_string(peer->pid) + ")";
}

Result<Fd> listen_on(std::string_view socket_name) {
  const auto address = address_of(socket_name);
  if (!address) return Error{"the name " + shown(socket_name) + " is too long"};
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return Error{std::string("could not make a socket: ") + std::strerror(errno)};
  const auto deadline = Clock::now() + BIND_RETRY;
  while (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address->address), address->length) != 0) {
    const int failure = errno;
    if (failure != EADDRINUSE) {
      return Error{"could not listen on " + shown(socket_name) + ": " + std::strerror(failure)};
    }
    // The copy that held the lock before may keep its socket a moment after its lock while it ends.
    if (Clock::now() >= deadline) return Error{holder_of(socket_name)};
    ::poll(nullptr, 0, static_cast<int>(RETRY_PAUSE.count()));
  }
  if (::listen(fd.get(), LISTEN_BACKLOG) != 0) {
    return Error{"could not listen on " + shown(socket_name) + ": " + std::strerror(errno)};
  }
  return fd;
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

std::string hand_over_name(const std::filesystem::path& data_dir) { return "orvane-" + folder_hash(data_dir); }

Result<SingleInstance::Claim> SingleInstance::claim(const std::filesystem::path& data_dir, std::string socket_name,
                                                    std::chrono::milliseconds timeout) {
  if (std::error_code error = make_private_folder(data_dir)) {
    return Error{"Orvane cannot start: could not create " + data_dir.string() + ": " + error.message()};
  }
  const std::filesystem::path lock_path = data_dir / INSTANCE_LOCK_FILE;
  // Close-on-exec: the installer and the web processes must not keep the lock after this process.
  Result<Fd> opened = open_lock_file(lock_path);
  if (!opened) return Error{opened.error()};
  Fd lock = std::move(*opened);

  auto deadline = Clock::now() + timeout;
  bool waited_for_parent = false;
  Asked last{Answer::kNotListening};
  for (;;) {
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
      std::unique_ptr<SingleInstance> instance(new SingleInstance(lock.release(), std::move(socket_name)));
      return Claim{Outcome::kFirst, std::move(instance), {}};
    }
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) {
      return Claim{Outcome::kUnlocked, nullptr, "could not lock " + lock_path.string() + ": " + std::strerror(errno)};
    }
    const Asked asked = ask_to_present(socket_name, deadline);
    if (asked.answer == Answer::kPresented) return Claim{Outcome::kHandedOver, nullptr, {}};
    // A try cut short by the deadline tells less than an answer before it.
    if (asked.answer != Answer::kNoAnswer || (last.answer != Answer::kNotShown && last.answer != Answer::kOtherUser)) {
      last = asked;
    }
    if (asked.answer == Answer::kParentHolds && !waited_for_parent) {
      waited_for_parent = true;
      wait_for_parent_end(Clock::now() + timeout);
      deadline = Clock::now() + timeout;
      continue;
    }
    if (Clock::now() >= deadline) {
      return Claim{Outcome::kNotReached, nullptr, why_not_presented(last, socket_name, timeout)};
    }
    ::poll(nullptr, 0, std::min(ms_left(deadline), static_cast<int>(RETRY_PAUSE.count())));
  }
}

SingleInstance::SingleInstance(int lock_fd, std::string socket_name)
    : lock_fd_(lock_fd), socket_name_(std::move(socket_name)) {
  Result<Fd> listener = listen_on(socket_name_);
  if (listener) {
    listen_fd_ = listener->release();
  } else {
    listen_failure_ = listener.error();
  }
}

SingleInstance::~SingleInstance() {
  if (server_.joinable()) {
    const std::uint64_t stop = 1;
    (void)!::write(wake_fd_, &stop, sizeof stop);
    server_.join();
  }
  if (listen_fd_ >= 0) ::close(listen_fd_);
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
