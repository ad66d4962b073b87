// One running copy per data folder. The copy that starts first holds an
// exclusive flock on "<data folder>/instance.lock" for its whole life (the
// kernel drops it when the process ends, however it ends) and listens on a
// Unix socket named after the data folder. A later start on the same folder
// finds the lock taken, asks that copy over the socket to present its window
// and ends without touching the folder.
//
// Called on the main thread before the shell starts; the listener answers on
// a thread of its own and reaches the window only through a UI-thread job.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>

#include "common/result.h"
#include "shell/window.h"

namespace orvane::lib {

inline constexpr std::string_view INSTANCE_LOCK_FILE = "instance.lock";
// The socket's name inside the data folder when there is no usable runtime folder.
inline constexpr std::string_view INSTANCE_SOCKET_FILE = "instance.sock";
inline constexpr std::chrono::milliseconds HAND_OVER_TIMEOUT{5000};
inline constexpr std::string_view ALREADY_RUNNING = "Orvane is already running";

// "<runtime_dir>/orvane-<16 hex digits of a hash of the data folder's real
// path>.sock"; "<data_dir>/instance.sock" when `runtime_dir` is none, not
// absolute, or not a folder that only this user can enter (as XDG_RUNTIME_DIR
// must be). `data_dir` must exist.
std::filesystem::path hand_over_socket(const std::filesystem::path& data_dir,
                                       const std::optional<std::filesystem::path>& runtime_dir);
// The same with the runtime folder that XDG_RUNTIME_DIR names.
std::filesystem::path hand_over_socket(const std::filesystem::path& data_dir);

class SingleInstance {
 public:
  enum class Outcome {
    kFirst,       // this process holds the lock
    kHandedOver,  // the running copy presented its window
    kNotReached,  // a running copy holds the lock and did not answer in time
  };
  struct Claim {
    Outcome outcome;
    std::unique_ptr<SingleInstance> instance;  // with kFirst only
  };

  // Takes the data folder's lock, or hands over to the copy that holds it,
  // trying again until `timeout` passes: a holder that ends meanwhile leaves
  // the lock to this start. A start whose parent holds the lock (a restart)
  // waits up to `timeout` for that parent to end first. An error: the lock
  // file cannot be made or locked at all.
  static Result<Claim> claim(const std::filesystem::path& data_dir, const std::filesystem::path& socket,
                             std::chrono::milliseconds timeout = HAND_OVER_TIMEOUT);

  // Shows the window and calls `done` once, from any thread, with whether it
  // was presented; `done` may also be dropped uncalled.
  using Presenter = std::function<void(std::function<void(bool presented)> done)>;

  // Answers hand-over requests on a thread of its own, one connection at a
  // time: only from this user, a short request read within a bounded time,
  // the answer sent once `present` reports or gives up. Call once.
  void serve(Presenter present);

  // Stops serving, removes the socket's name and lets the lock go.
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Whether requests can reach this copy; false when the socket could not be set up.
  bool listening() const { return listen_fd_ >= 0; }
  const std::filesystem::path& socket() const { return socket_; }

 private:
  SingleInstance(int lock_fd, std::filesystem::path socket);
  void serve_loop(const Presenter& present);

  int lock_fd_ = -1;
  int listen_fd_ = -1;
  int wake_fd_ = -1;
  std::filesystem::path socket_;
  std::thread server_;
};

// Start-up's use: claims the data folder for this process. Answers true when
// this start goes on; false when it ended its part (handed over, or told the
// user that Orvane is already running) and the program should end with 0.
bool claim_data_folder(const std::filesystem::path& data_dir);

// Answers hand-over requests by presenting `window` (raised and focused) in a
// job on the UI thread; does nothing when this process holds no claim.
void serve_hand_overs(const std::shared_ptr<shell::Window>& window);

}  // namespace orvane::lib
