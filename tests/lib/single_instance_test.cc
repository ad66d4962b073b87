// One running copy per data folder: the lock and what may sit in its place,
// the socket's name, the hand-over and the listener's bounds, with real
// sockets and, where a copy must end, be killed or run as another user, real
// processes.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lib/single_instance.h"
#include "support/lock_obstacles.h"
#include "support/temp_dir.h"

namespace orvane::lib {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Outcome = SingleInstance::Outcome;

// Whether another open file could take the folder's lock now.
bool lock_is_free(const fs::path& data_dir) {
  const int fd = ::open((data_dir / INSTANCE_LOCK_FILE).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

// A connection to the abstract socket `name`, as any local program could
// make it; -1 when nothing listens there.
int connect_to(const std::string& name) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool listened_on(const std::string& name) {
  const int fd = connect_to(name);
  if (fd >= 0) ::close(fd);
  return fd >= 0;
}

using testing::OTHER_USER;

// Runs `body` in a forked process and gives back what it answered, or
// nothing when it did not answer within `bound` (it is killed then).
std::optional<std::string> in_child(const std::function<std::string()>& body, std::chrono::milliseconds bound = 10s) {
  int answer[2];
  if (::pipe2(answer, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child == 0) {
    const std::string text = body();
    (void)!::write(answer[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(answer[1]);
  std::string text;
  bool ended = false;
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!ended) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{answer[0], POLLIN, 0};
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[512];
    const ssize_t got = ::read(answer[0], buffer, sizeof buffer);
    if (got <= 0) ended = true;
    if (got > 0) text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(answer[0]);
  if (!ended) ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  if (!ended) return std::nullopt;
  return text;
}

// What exec does to the descriptors of a forked copy: every one of ours is
// close-on-exec, the lock's included.
void close_inherited(int keep) {
  for (int fd = 3; fd < 1024; ++fd) {
    if (fd != keep) ::close(fd);
  }
}

// Presents by answering at once and counts the requests.
SingleInstance::Presenter counting_presenter(std::atomic<int>& count, bool presented = true) {
  return [&count, presented](const std::function<void(bool)>& done) {
    ++count;
    done(presented);
  };
}

class SingleInstanceTest : public ::testing::Test {
 protected:
  fs::path data_dir() const { return folder_.path() / "data" / "cloud.orvane"; }
  fs::path lock_path() const { return data_dir() / INSTANCE_LOCK_FILE; }
  // Named after the data folder, which each test has of its own.
  std::string name() const {
    fs::create_directories(data_dir());
    return hand_over_name(data_dir());
  }

  SingleInstance::Claim claim(std::chrono::milliseconds timeout = HAND_OVER_TIMEOUT) {
    auto claimed = SingleInstance::claim(data_dir(), name(), timeout);
    EXPECT_TRUE(claimed.ok()) << claimed.error();
    return claimed.ok() ? std::move(*claimed) : SingleInstance::Claim{Outcome::kNotReached, nullptr, {}};
  }

  testing::TempDir folder_;
};

TEST_F(SingleInstanceTest, HandOverNameFollowsTheDataFolderRealPath) {
  const fs::path data = folder_.path() / "data";
  const fs::path other = folder_.path() / "other";
  fs::create_directories(data);
  fs::create_directories(other);
  fs::create_directory_symlink(data, folder_.path() / "link");

  const std::string named = hand_over_name(data);
  EXPECT_TRUE(named.starts_with("orvane-")) << named;
  EXPECT_EQ(named.size(), std::string("orvane-0123456789abcdef").size()) << named;
  EXPECT_EQ(hand_over_name(folder_.path() / "link"), named) << "one folder, one name";
  EXPECT_EQ(hand_over_name(data / "." / ""), named);
  EXPECT_NE(hand_over_name(other), named) << "another folder, another name";
}

TEST_F(SingleInstanceTest, SecondClaimHandsOverToTheHolderAndLeavesItsLock) {
  std::atomic<int> presented{0};
  auto first = claim();
  ASSERT_EQ(first.outcome, Outcome::kFirst);
  ASSERT_TRUE(first.instance->listening());
  EXPECT_FALSE(lock_is_free(data_dir()));
  first.instance->serve(counting_presenter(presented));

  for (int start = 1; start <= 2; ++start) {
    auto second = claim();
    EXPECT_EQ(second.outcome, Outcome::kHandedOver);
    EXPECT_EQ(second.instance, nullptr);
    EXPECT_EQ(presented.load(), start);
  }
  EXPECT_FALSE(lock_is_free(data_dir()));

  // Once the holder is gone the next claim is the first again.
  first.instance.reset();
  EXPECT_TRUE(lock_is_free(data_dir()));
  EXPECT_FALSE(listened_on(name()));
  auto next = claim();
  EXPECT_EQ(next.outcome, Outcome::kFirst);
}

TEST_F(SingleInstanceTest, HolderThatDoesNotPresentIsNotReachedAndKeepsTheLock) {
  std::atomic<int> asked{0};
  auto first = claim();
  ASSERT_EQ(first.outcome, Outcome::kFirst);
  struct Case {
    const char* name;
    std::function<void(SingleInstance&, std::atomic<int>&)> serve;
    const char* why;
  };
  const Case cases[] = {
      {"not serving yet", [](SingleInstance&, std::atomic<int>&) {}, "it did not answer within 300 ms"},
      {"the window could not be presented",
       [](SingleInstance& holder, std::atomic<int>& count) { holder.serve(counting_presenter(count, false)); },
       "it could not show its window"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.serve(*first.instance, asked);
    auto second = claim(300ms);
    EXPECT_EQ(second.outcome, Outcome::kNotReached);
    EXPECT_EQ(second.why, c.why);
    EXPECT_FALSE(lock_is_free(data_dir()));
  }
  EXPECT_GE(asked.load(), 1);
}

TEST_F(SingleInstanceTest, PresenterThatNeverAnswersDoesNotHoldTheListener) {
  std::vector<std::function<void(bool)>> kept;
  std::mutex kept_mutex;
  std::atomic<int> asked{0};
  auto first = claim();
  ASSERT_EQ(first.outcome, Outcome::kFirst);
  first.instance->serve([&](std::function<void(bool)> done) {
    // The first request is kept unanswered, as a job the UI thread never runs.
    if (asked++ == 0) {
      std::lock_guard lock(kept_mutex);
      kept.push_back(std::move(done));
      return;
    }
    done(true);
  });
  EXPECT_EQ(claim(500ms).outcome, Outcome::kNotReached);
  EXPECT_EQ(claim().outcome, Outcome::kHandedOver);
}

TEST_F(SingleInstanceTest, HostileClientsDoNotKeepTheHolderFromAnswering) {
  std::atomic<int> presented{0};
  auto first = claim();
  ASSERT_EQ(first.outcome, Outcome::kFirst);
  first.instance->serve(counting_presenter(presented));

  // One says nothing, one sends more than a request may hold, one asks in
  // other words, one asks and never reads the answer; all stay connected.
  const int silent = connect_to(name());
  const int flooding = connect_to(name());
  const std::string flood(1 << 20, 'x');
  ASSERT_GT(::send(flooding, flood.data(), flood.size(), MSG_DONTWAIT | MSG_NOSIGNAL), 0);
  const int wrong = connect_to(name());
  ASSERT_EQ(::send(wrong, "raise\n", 6, MSG_NOSIGNAL), 6);
  const int deaf = connect_to(name());
  ASSERT_EQ(::send(deaf, "present\n", 8, MSG_NOSIGNAL), 8);

  EXPECT_EQ(claim().outcome, Outcome::kHandedOver);
  EXPECT_EQ(presented.load(), 2) << "the deaf client's request and ours";
  for (int fd : {silent, flooding, wrong, deaf}) ::close(fd);
}

// The copy that holds the lock is killed: the kernel lets the lock go and the
// next start runs and listens on the same name.
TEST_F(SingleInstanceTest, KilledHolderLeavesTheFolderToTheNextStart) {
  int ready[2];
  ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    auto claimed = SingleInstance::claim(data_dir(), name(), 1000ms);
    const char outcome = claimed.ok() && claimed->outcome == Outcome::kFirst ? 'F' : '?';
    (void)!::write(ready[1], &outcome, 1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char outcome = 0;
  ASSERT_EQ(::read(ready[0], &outcome, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(outcome, 'F');
  EXPECT_FALSE(lock_is_free(data_dir()));
  ASSERT_TRUE(listened_on(name()));

  ::kill(holder, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(holder, &status, 0), holder);
  std::atomic<int> presented{0};
  auto next = claim();
  EXPECT_EQ(next.outcome, Outcome::kFirst);
  ASSERT_TRUE(next.instance->listening());
  next.instance->serve(counting_presenter(presented));
  EXPECT_EQ(claim().outcome, Outcome::kHandedOver);
  EXPECT_EQ(presented.load(), 1);
}

char outcome_letter(const Result<SingleInstance::Claim>& claim) {
  if (!claim.ok()) return 'E';
  switch (claim->outcome) {
    case Outcome::kFirst: return 'F';
    case Outcome::kHandedOver: return 'H';
    case Outcome::kNotReached: return 'N';
    case Outcome::kUnlocked: return 'U';
  }
  return '?';
}

// restart_app starts the new copy from the copy that holds the lock, which
// ends right after. The new one waits for its parent instead of asking it to
// present a window that is closing, and runs once the parent is gone.
TEST_F(SingleInstanceTest, RestartedCopyWaitsForTheParentThatHoldsTheLock) {
  struct Case {
    const char* name;
    bool parent_ends;
    std::chrono::milliseconds timeout;
    std::string seen;  // the restarted copy's outcome, then whether the parent was asked to present
  };
  const Case cases[] = {
      {"parent ends", true, HAND_OVER_TIMEOUT, "F"},
      {"parent stays until the wait times out", false, 300ms, "N0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int result[2];
    ASSERT_EQ(::pipe2(result, O_CLOEXEC), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
      auto claimed = SingleInstance::claim(data_dir(), name(), 1000ms);
      if (!claimed.ok() || claimed->outcome != Outcome::kFirst) ::_exit(2);
      std::atomic<int> presented{0};
      claimed->instance->serve(counting_presenter(presented));
      const pid_t restarted = ::fork();
      if (restarted == 0) {
        close_inherited(result[1]);
        const char outcome = outcome_letter(SingleInstance::claim(data_dir(), name(), c.timeout));
        (void)!::write(result[1], &outcome, 1);
        ::_exit(0);
      }
      if (c.parent_ends) ::_exit(0);  // as restart does, without letting anything go first
      int status = 0;
      ::waitpid(restarted, &status, 0);
      const char asked = presented.load() == 0 ? '0' : '1';
      (void)!::write(result[1], &asked, 1);
      claimed->instance.reset();
      ::_exit(0);
    }
    ::close(result[1]);
    std::string seen;
    char letter = 0;
    while (::read(result[0], &letter, 1) == 1) seen += letter;
    ::close(result[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    EXPECT_EQ(seen, c.seen);
  }
}

// Whatever sits where the lock file belongs ends the claim at once with a
// text that names the path and says what to do; nothing there is followed,
// waited on or changed.
TEST_F(SingleInstanceTest, LockPathObstaclesEndTheClaimAtOnce) {
  for (const testing::LockObstacle& obstacle : testing::lock_obstacles()) {
    SCOPED_TRACE(obstacle.name);
    testing::TempDir folder;
    const fs::path data = folder.path() / "cloud.orvane";
    fs::create_directories(data);
    const fs::path lock = data / INSTANCE_LOCK_FILE;
    obstacle.make(lock);
    struct stat before {};
    ASSERT_EQ(::lstat(lock.c_str(), &before), 0);

    const auto said = in_child([&] {
      auto claimed = SingleInstance::claim(data, hand_over_name(data), 1000ms);
      return claimed.ok() ? std::string(1, outcome_letter(claimed)) : claimed.error();
    });
    ASSERT_TRUE(said.has_value()) << "the claim did not end";
    EXPECT_EQ(*said,
              "Orvane cannot start: " + lock.string() + " " + obstacle.said + ". Remove it and start Orvane again.");
    struct stat after {};
    ASSERT_EQ(::lstat(lock.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    if (!obstacle.made_through_link.empty()) {
      EXPECT_FALSE(fs::exists(data / obstacle.made_through_link)) << "nothing is made through a link";
    }
  }
}

// An abstract name has no path to outgrow: a data folder deeper than a Unix
// socket path may be long hands over as any other.
TEST_F(SingleInstanceTest, DeepDataFolderHandsOver) {
  const fs::path deep = folder_.path() / std::string(120, 'd') / std::string(60, 'e') / "cloud.orvane";
  ASSERT_GE(deep.native().size(), 180u);
  fs::create_directories(deep);
  std::atomic<int> presented{0};
  auto holder = SingleInstance::claim(deep, hand_over_name(deep));
  ASSERT_TRUE(holder.ok()) << holder.error();
  ASSERT_EQ(holder->outcome, Outcome::kFirst);
  ASSERT_TRUE(holder->instance->listening()) << holder->instance->listen_failure();
  holder->instance->serve(counting_presenter(presented));
  auto second = SingleInstance::claim(deep, hand_over_name(deep));
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(second->outcome, Outcome::kHandedOver);
  EXPECT_EQ(presented.load(), 1);
}

// Another program took the name before the first copy: it runs all the same
// and says why later starts cannot reach it, and a later start says why the
// window was not brought forward.
TEST_F(SingleInstanceTest, NameHeldByAnotherProgramIsReportedOnBothSides) {
  struct Case {
    const char* name;
    bool other_user;
    std::string held_by;  // what the first copy says, after "held by "
    std::string why;      // what the later start says
  };
  const std::string held = name();
  const std::string shown = "@" + held;
  const Case cases[] = {
      {"a program of this user that never answers", false, "another process (pid ", "it did not answer within 300 ms"},
      {"another user's program", true, "another user (uid 65534)",
       "its hand-over socket " + shown + " is held by another user (uid 65534)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.other_user && ::geteuid() != 0) {
      std::printf("[ skipped ] %s: only root can run a program as another user\n", c.name);
      continue;
    }
    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    const pid_t squatter = ::fork();
    ASSERT_GE(squatter, 0);
    if (squatter == 0) {
      if (c.other_user && ::setresuid(OTHER_USER, OTHER_USER, OTHER_USER) != 0) ::_exit(1);
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::memcpy(address.sun_path + 1, held.data(), held.size());
      const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + held.size());
      if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 || ::listen(fd, 8) != 0) ::_exit(1);
      (void)!::write(ready[1], "R", 1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char letter = 0;
    ASSERT_EQ(::read(ready[0], &letter, 1), 1);
    ::close(ready[0]);

    auto first = claim();
    ASSERT_EQ(first.outcome, Outcome::kFirst);
    EXPECT_FALSE(first.instance->listening());
    EXPECT_EQ(first.instance->listen_failure().rfind("the name " + shown + " is held by " + c.held_by, 0), 0u)
        << first.instance->listen_failure();
    std::atomic<int> presented{0};
    first.instance->serve(counting_presenter(presented));
    auto second = claim(300ms);
    EXPECT_EQ(second.outcome, Outcome::kNotReached);
    EXPECT_EQ(second.why, c.why);
    EXPECT_FALSE(lock_is_free(data_dir()));
    EXPECT_EQ(presented.load(), 0);

    ::kill(squatter, SIGKILL);
    ::waitpid(squatter, nullptr, 0);
  }
}

// Anyone on the machine may connect to an abstract name: a request from
// another user is dropped unanswered and presents nothing.
TEST_F(SingleInstanceTest, RequestFromAnotherUserPresentsNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can run a program as another user";
  std::atomic<int> presented{0};
  auto first = claim();
  ASSERT_EQ(first.outcome, Outcome::kFirst);
  first.instance->serve(counting_presenter(presented));

  const std::string held = name();
  const auto answer = in_child([&] {
    if (::setresuid(OTHER_USER, OTHER_USER, OTHER_USER) != 0) return std::string("setresuid failed");
    const int fd = connect_to(held);
    if (fd < 0) return std::string("could not connect");
    // The listener may close before the request is sent: the send fails then.
    (void)::send(fd, "present\n", 8, MSG_NOSIGNAL);
    char reply[64];
    const ssize_t got = ::recv(fd, reply, sizeof reply, 0);
    // Closed unread: a reset, or the end of the stream.
    return got <= 0 ? std::string("closed") : "answered: " + std::string(reply, static_cast<std::size_t>(got));
  });
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(*answer, "closed");
  EXPECT_EQ(presented.load(), 0);
  EXPECT_EQ(claim().outcome, Outcome::kHandedOver);
  EXPECT_EQ(presented.load(), 1);
}

}  // namespace
}  // namespace orvane::lib
