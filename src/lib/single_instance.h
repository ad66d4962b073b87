// One running copy per data folder. The copy that starts first holds an
// exclusive flock on "<data folder>/instance.lock" for its whole life (the
// kernel drops it when the process ends, however it ends) and listens on an
// abstract Unix socket named after the data folder's real path: a name that
// no file can take, no path length can break and that goes with the process.
// A later start on the same folder finds the lock taken, asks that copy over
// the socket to present its window and ends without touching the folder.
// Each side checks that the other runs as the same user.
//
// Called on the main thread before the shell starts; the listener answers on
// a thread of its own and reaches the window only through a UI-thread job.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "common/result.h"
#include "shell/window.h"

namespace orvane::lib {

inline constexpr std::string_view INSTANCE_LOCK_FILE = "instance.lock";
inline constexpr std::chrono::milliseconds HAND_OVER_TIMEOUT{5000};
inline constexpr std::string_view ALREADY_RUNNING = "Orvane is already running";

// "orvane-" and 16 hex digits of a hash of the data folder's real path: the
// abstract socket name of the copy that holds that folder. `data_dir` must exist.
std::string hand_over_name(const std::filesystem::path& data_dir);

class SingleInstance {
 public:
  enum class Outcome {
    kFirst,       // this process holds the lock
    kUnlocked,    // the file system takes no locks: this process goes on without one
    kHandedOver,  // the running copy presented its window
    kNotReached,  // a running copy holds the lock and did not present its window in time
  };
  struct Claim {
    Outcome outcome;
    std::unique_ptr<SingleInstance> instance;  // with kFirst only
    // kUnlocked: why there is no lock; kNotReached: why the window was not brought forward.
    std::string why;
  };

  // Makes the data folder (private) when missing and takes its lock, or hands
  // over to the copy that holds it, trying again until `timeout` passes: a
  // holder that ends meanwhile leaves the lock to this start. A start whose
  // parent holds the lock (a restart) waits up to `timeout` for that parent
  // to end first. An error, at once: the folder or the lock file cannot be
  // made, or the lock's path holds something other than this user's regular
  // file; the text tells the user what to do.
  static Result<Claim> claim(const std::filesystem::path& data_dir, std::string socket_name,
                             std::chrono::milliseconds timeout = HAND_OVER_TIMEOUT);

  // Shows the window and calls `done` once, from any thread, with whether it
  // was presented; `done` may also be dropped uncalled.
  using Presenter = std::function<void(std::function<void(bool presented)> done)>;

  // Answers hand-over requests on a thread of its own, one connection at a
  // time: only from this user, a short request read within a bounded time,
  // the answer sent once `present` reports or gives up. Call once.
  void serve(Presenter present);

  // Stops serving, closes the socket and lets the lock go.
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Whether requests can reach this copy; when not, `listen_failure` says why.
  bool listening() const { return listen_fd_ >= 0; }
  const std::string& listen_failure() const { return listen_failure_; }
  const std::string& socket_name() const { return socket_name_; }

 private:
  SingleInstance(int lock_fd, std::string socket_name);
  void serve_loop(const Presenter& present);

  int lock_fd_ = -1;
  int listen_fd_ = -1;
  int wake_fd_ = -1;
  std::string socket_name_;
  std::string listen_failure_;
  std::thread server_;
};

// Start-up's use: claims the data folder for this process and makes the
// program's own folders in it private. Answers true when this start goes on;
// false when it ended its part (handed over, or told the user that Orvane is
// already running) and the program should end with 0; an error when the
// program must not run, with the text for the user.
Result<bool> claim_data_folder(const std::filesystem::path& data_dir);

// Answers hand-over requests by presenting `window` (raised and focused) in a
// job on the UI thread; does nothing when this process holds no claim.
void serve_hand_overs(const std::shared_ptr<shell::Window>& window);

}  // namespace orvane::lib
