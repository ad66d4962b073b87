/*
 * Starts child programs with fork and execvpe, each as the leader of its own process group, and
 * records live groups in a table of 64 atomics so that a fatal or interrupting signal can SIGKILL
 * them all before the suite dies of that same signal. ChildProcess owns one group: start records
 * it, running and wait_for reap the leader with waitpid, and stop, also run by the destructor and
 * by move assignment, sends SIGTERM, then SIGKILL after the grace period, and clears the table
 * slot. run_program builds on this to run a command to its end with output captured in temporary
 * files, and descendants_named walks /proc to find processes by command name below a root.
 */
#include "e2e/process.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <thread>

extern char** environ;

namespace orvane::e2e {
namespace {

// Process groups still running, for the signal handler. Plain atomics only:
// the handler may touch nothing else.
std::array<std::atomic<pid_t>, 64> live_groups{};

// Kills every recorded group, then restores the default action and raises the signal again, so the
// suite still ends by the original signal.
void kill_live_groups_and_reraise(int sig) {
  for (auto& group : live_groups) {
    pid_t pgid = group.load();
    if (pgid > 0) ::kill(-pgid, SIGKILL);
  }
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

// The exchange lets only the first caller install the handlers; the empty mask and absent flags
// mean other signals are not blocked while the handler runs.
void install_handlers_once() {
  static std::atomic<bool> installed{false};
  if (installed.exchange(true)) return;
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS}) {
    struct sigaction action {};
    action.sa_handler = kill_live_groups_and_reraise;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(sig, &action, nullptr);
  }
}

// Takes the first empty slot by compare-and-swap, so concurrent starts never claim the same slot;
// when all 64 slots are taken the group goes unrecorded and the signal handler will not reach it.
void remember_group(pid_t pgid) {
  for (auto& group : live_groups) {
    pid_t expected = 0;
    if (group.compare_exchange_strong(expected, pgid)) return;
  }
}

// Clears only the slot that holds exactly this group id.
void forget_group(pid_t pgid) {
  for (auto& group : live_groups) {
    pid_t expected = pgid;
    if (group.compare_exchange_strong(expected, 0)) return;
  }
}

// A status that is neither an exit nor a signal decodes to the defaults: exited false, code -1.
ExitStatus decode(int status) {
  if (WIFEXITED(status)) return {true, WEXITSTATUS(status)};
  if (WIFSIGNALED(status)) return {false, WTERMSIG(status)};
  return {};
}

// Runs in the forked child: only async-signal-safe calls until exec.
[[noreturn]] void exec_child(const ProcessOptions& options, char* const* argv, char* const* envp, pid_t parent) {
  ::setpgid(0, 0);
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The parent-death signal covers only deaths after prctl; if the parent already died after fork,
  // the child was reparented, getppid no longer matches, and it exits 127 instead of running
  // orphaned.
  if (::getppid() != parent) ::_exit(127);
  // The signal mask survives fork and exec, so it is cleared to give the program normal signal
  // delivery.
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  // Standard input comes from /dev/null, so the program never reads the suite's terminal.
  int in = ::open("/dev/null", O_RDONLY);
  ::dup2(in, 0);
  auto redirect = [](const std::filesystem::path& file, int fd) {
    // An output file is truncated on each start, and an empty path discards the stream; a failed
    // open leaves the inherited descriptor in place.
    int out = file.empty() ? ::open("/dev/null", O_WRONLY) : ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) ::dup2(out, fd);
  };
  redirect(options.stdout_file, 1);
  redirect(options.stderr_file, 2);
  // Closes descriptors 3 to 1023 except those listed in inherit_fds, which keep their numbers in
  // the program.
  for (int fd = 3; fd < 1024; ++fd) {
    bool keep = false;
    for (int inherited : options.inherit_fds) keep = keep || inherited == fd;
    if (!keep) ::close(fd);
  }
  ::execvpe(argv[0], argv, envp);
  ::_exit(127);
}

// A missing or unreadable file gives an empty string.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::vector<pid_t> descendants_named(pid_t root, const std::string& name) {
  std::map<pid_t, std::vector<std::pair<pid_t, std::string>>> children;
  // Builds a parent-to-children map from every numeric /proc entry, then walks that map
  // depth-first from `root`.
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string pid_text = entry.path().filename();
    if (pid_text.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto open = text.find('(');
    // The command is taken between the first '(' and the last ')', since a command may itself
    // contain parentheses or spaces; the state and the parent pid follow the closing ") ".
    const auto close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 2));
    std::string state;
    pid_t parent = 0;
    rest >> state >> parent;
    const std::string command = text.substr(open + 1, close - open - 1);
    // Zombies get an empty command, so they never match a name, yet their children are still
    // walked.
    children[parent].push_back({std::stoi(pid_text), state == "Z" ? std::string() : command});
  }
  std::vector<pid_t> found;
  std::vector<pid_t> todo{root};
  while (!todo.empty()) {
    const pid_t next = todo.back();
    todo.pop_back();
    for (const auto& [pid, command] : children[next]) {
      if (command == name.substr(0, 15)) found.push_back(pid);
      // Every child is walked whether it matched or not, so matches below a non-matching process
      // are found too.
      todo.push_back(pid);
    }
  }
  return found;
}

Environment current_environment() {
  Environment env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text = *entry;
    auto eq = text.find('=');
    // Entries without '=' are skipped, and for a repeated key the later entry wins.
    if (eq != std::string::npos) env[text.substr(0, eq)] = text.substr(eq + 1);
  }
  return env;
}

Result<ChildProcess> ChildProcess::start(const ProcessOptions& options) {
  if (options.argv.empty()) return make_error("no program to start");
  install_handlers_once();

  // Everything the child needs is prepared before fork: no allocation after it.
  std::vector<std::string> env_text;
  env_text.reserve(options.env.size());
  for (const auto& [key, value] : options.env) {
    std::string entry = key;
    entry += '=';
    entry += value;
    env_text.push_back(std::move(entry));
  }
  std::vector<char*> argv;
  for (const auto& arg : options.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  envp.reserve(env_text.size() + 1);
  // The pointers point into env_text and options.argv, which stay alive until start returns,
  // covering the child's exec.
  for (auto& entry : env_text) envp.push_back(entry.data());
  envp.push_back(nullptr);

  // Read before fork so the child can tell whether it has already been orphaned.
  pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid < 0) return make_error(std::string("could not start ") + options.argv[0] + ": " + std::strerror(errno));
  if (pid == 0) exec_child(options, argv.data(), envp.data(), parent);
  // Set the group from both sides so that a kill right after start reaches it.
  ::setpgid(pid, pid);
  // Recorded only once the group exists; from here on a fatal signal in the suite kills it.
  remember_group(pid);
  return ChildProcess(pid);
}

// The moved-from object gets pid -1, so its destructor and stop do nothing.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept : pid_(other.pid_), status_(other.status_) {
  other.pid_ = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    // The child this object owns now is stopped before it takes the other's, so no group is left
    // without an owner.
    if (pid_ > 0) stop();
    pid_ = other.pid_;
    status_ = other.status_;
    other.pid_ = -1;
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) stop();
}

void ChildProcess::reap(int status) { status_ = decode(status); }

bool ChildProcess::running() {
  // Once a status is stored the child has been reaped, and waitpid is not called again for that
  // pid.
  if (pid_ <= 0 || status_) return false;
  int status = 0;
  // With WNOHANG, waitpid returns 0 while the child lives; any result other than the pid, an error
  // included, reads as still running.
  if (::waitpid(pid_, &status, WNOHANG) == pid_) {
    reap(status);
    return false;
  }
  return true;
}

// Polls running every 20 ms, so the end it reports can lag the real one by up to that much.
std::optional<ExitStatus> ChildProcess::wait_for(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (running()) {
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return status_;
}

ExitStatus ChildProcess::stop(std::chrono::milliseconds grace) {
  // A moved-from or already stopped object gives the stored status, or the defaults when none was
  // recorded.
  if (pid_ <= 0) return status_.value_or(ExitStatus{});
  if (running()) {
    ::kill(-pid_, SIGTERM);
    // SIGTERM went to the whole group through the negative pid, but the grace period waits on the
    // leader alone.
    if (!wait_for(grace)) {
      ::kill(-pid_, SIGKILL);
      int status = 0;
      // A blocking wait, which returns promptly because SIGKILL cannot be caught.
      if (::waitpid(pid_, &status, 0) == pid_) reap(status);
    }
  }
  // The leader is gone; whatever it left in its group goes too.
  ::kill(-pid_, SIGKILL);
  // With the slot cleared and pid_ at -1, a second stop and the destructor do nothing more.
  forget_group(pid_);
  pid_ = -1;
  return status_.value_or(ExitStatus{});
}

Result<RunResult> run_program(const std::vector<std::string>& argv, const Environment& env,
                              std::chrono::milliseconds timeout) {
  // mkdtemp replaces the XXXXXX in place, so `pattern` then holds the folder's real name.
  char pattern[] = "/tmp/orvane-run-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return make_error("could not make an output folder");
  std::filesystem::path folder = pattern;
  ProcessOptions options{argv, env, folder / "stdout", folder / "stderr", {}};
  RunResult result;
  {
    auto child = ChildProcess::start(options);
    if (!child) return make_error(child.error());
    auto status = child->wait_for(timeout);
    result.timed_out = !status;
    // On a timeout the child is stopped here and the status it ended with is reported, together
    // with timed_out.
    result.status = status ? *status : child->stop();
    // After a timeout this second stop does nothing; after a normal exit it still kills whatever
    // is left in the group and frees the slot.
    child->stop();
  }
  // The child was destroyed at the end of the block above, so its output files are complete when
  // read.
  result.stdout_text = read_file(folder / "stdout");
  result.stderr_text = read_file(folder / "stderr");
  std::error_code ec;
  // The error_code overload makes a failed removal silent.
  std::filesystem::remove_all(folder, ec);
  return result;
}

}  // namespace orvane::e2e
