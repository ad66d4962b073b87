// One running copy per data folder: the lock, the socket's place, the
// hand-over and the listener's bounds, with real sockets and, where a copy
// must end or be killed, real processes.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lib/single_instance.h"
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

// A connection to the socket, as any local program could make it.
int connect_to(const fs::path& socket) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
  EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
  return fd;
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
  fs::path socket() const { return folder_.path() / "runtime" / "orvane.sock"; }

  void SetUp() override {
    fs::create_directories(folder_.path() / "runtime");
    fs::permissions(folder_.path() / "runtime", fs::perms::owner_all);
  }

  SingleInstance::Claim claim(std::chrono::milliseconds timeout = HAND_OVER_TIMEOUT) {
    auto claimed = SingleInstance::claim(data_dir(), socket(), timeout);
    EXPECT_TRUE(claimed.ok()) << claimed.error();
    return claimed.ok() ? std::move(*claimed) : SingleInstance::Claim{Outcome::kNotReached, nullptr};
  }

  testing::TempDir folder_;
};

TEST_F(SingleInstanceTest, SocketIsNamedAfterTheDataFolderInAPrivateRuntimeFolder) {
  const fs::path data = folder_.path() / "data";
  const fs::path runtime = folder_.path() / "runtime";
  const fs::path open_runtime = folder_.path() / "open";
  fs::create_directories(data);
  fs::create_directories(open_runtime);
  fs::permissions(open_runtime, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
  fs::create_directory_symlink(data, folder_.path() / "link");

  const fs::path named = hand_over_socket(data, runtime);
  EXPECT_EQ(named.parent_path(), runtime);
  EXPECT_TRUE(named.filename().string().starts_with("orvane-")) << named;
  EXPECT_EQ(named.filename().string().size(), std::string("orvane-0123456789abcdef.sock").size()) << named;
  EXPECT_EQ(hand_over_socket(folder_.path() / "link", runtime), named) << "one folder, one name";
  EXPECT_NE(hand_over_socket(open_runtime, runtime), named) << "another folder, another name";

  struct Case {
    const char* name;
    std::optional<fs::path> runtime;
  };
  for (const Case& c :
       {Case{"unset", std::nullopt}, Case{"relative", fs::path("runtime")}, Case{"missing", folder_.path() / "missing"},
        Case{"open to others", open_runtime}, Case{"a file", data / "file"}}) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name) == "a file") std::ofstream(data / "file") << "x";
    EXPECT_EQ(hand_over_socket(data, c.runtime), data / INSTANCE_SOCKET_FILE);
  }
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
  EXPECT_FALSE(fs::exists(socket()));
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
  };
  const Case cases[] = {
      {"not serving yet", [](SingleInstance&, std::atomic<int>&) {}},
      {"the window could not be presented",
       [](SingleInstance& holder, std::atomic<int>& count) { holder.serve(counting_presenter(count, false)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.serve(*first.instance, asked);
    auto second = claim(300ms);
    EXPECT_EQ(second.outcome, Outcome::kNotReached);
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
  const int silent = connect_to(socket());
  const int flooding = connect_to(socket());
  const std::string flood(1 << 20, 'x');
  ASSERT_GT(::send(flooding, flood.data(), flood.size(), MSG_DONTWAIT | MSG_NOSIGNAL), 0);
  const int wrong = connect_to(socket());
  ASSERT_EQ(::send(wrong, "raise\n", 6, MSG_NOSIGNAL), 6);
  const int deaf = connect_to(socket());
  ASSERT_EQ(::send(deaf, "present\n", 8, MSG_NOSIGNAL), 8);

  EXPECT_EQ(claim().outcome, Outcome::kHandedOver);
  EXPECT_EQ(presented.load(), 2) << "the deaf client's request and ours";
  for (int fd : {silent, flooding, wrong, deaf}) ::close(fd);
}

// The copy that holds the lock is killed: the kernel lets the lock go and the
// next start runs, replacing the socket the dead copy left.
TEST_F(SingleInstanceTest, KilledHolderLeavesTheFolderToTheNextStart) {
  int ready[2];
  ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    auto claimed = SingleInstance::claim(data_dir(), socket(), 1000ms);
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
  ASSERT_TRUE(fs::exists(socket()));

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
      auto claimed = SingleInstance::claim(data_dir(), socket(), 1000ms);
      if (!claimed.ok() || claimed->outcome != Outcome::kFirst) ::_exit(2);
      std::atomic<int> presented{0};
      claimed->instance->serve(counting_presenter(presented));
      const pid_t restarted = ::fork();
      if (restarted == 0) {
        close_inherited(result[1]);
        const char outcome = outcome_letter(SingleInstance::claim(data_dir(), socket(), c.timeout));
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

}  // namespace
}  // namespace orvane::lib
