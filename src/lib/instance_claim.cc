// The program's own claim on its data folder, made once at start-up.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "lib/single_instance.h"
#include "shell/runtime.h"

namespace orvane::lib {
namespace {

// Never destroyed: the lock stays until the process ends, after every
// thread that may still write to the folder.
SingleInstance*& claimed() {
  static SingleInstance* instance = nullptr;
  return instance;
}

// At a normal end the socket's name goes too; the lock is still held then.
void remove_socket_name() {
  if (claimed() != nullptr && claimed()->listening()) ::unlink(claimed()->socket().c_str());
}

}  // namespace

bool claim_data_folder(const std::filesystem::path& data_dir) {
  std::error_code error;
  std::filesystem::create_directories(data_dir, error);
  Result<SingleInstance::Claim> claim = SingleInstance::claim(data_dir, hand_over_socket(data_dir));
  if (!claim) {
    // A folder that cannot be locked (a file system without locks, say) is used as before.
    std::fprintf(stderr, "%s; another copy of Orvane on this data folder would go unnoticed\n", claim.error().c_str());
    std::fflush(stderr);
    return true;
  }
  switch (claim->outcome) {
    case SingleInstance::Outcome::kFirst:
      claimed() = claim->instance.release();
      std::atexit(remove_socket_name);
      return true;
    case SingleInstance::Outcome::kHandedOver: return false;
    case SingleInstance::Outcome::kNotReached:
      std::printf("%s\n", std::string(ALREADY_RUNNING).c_str());
      std::fflush(stdout);
      return false;
  }
  return true;
}

void serve_hand_overs(const std::shared_ptr<shell::Window>& window) {
  if (claimed() == nullptr) return;
  claimed()->serve([weak = std::weak_ptr<shell::Window>(window)](std::function<void(bool)> done) {
    bool posted = false;
    if (auto shown = weak.lock()) {
      posted = shown
                   ->post_ui_job([done](shell::WebView& view) {
                     shell::Window& main = view.window();
                     shell::Runtime* runtime = main.runtime();
                     shell::WindowSystem* system = runtime != nullptr ? runtime->window_system() : nullptr;
                     done(system != nullptr && system->focus(main).ok());
                   })
                   .ok();
    }
    if (!posted) done(false);
  });
}

}  // namespace orvane::lib
