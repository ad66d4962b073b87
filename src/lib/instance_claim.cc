// The program's own claim on its data folder, made once at start-up.
#include <cstdio>
#include <string>

#include "assets/asset_store.h"
#include "common/private_folder.h"
#include "lib/single_instance.h"
#include "shell/runtime.h"
#include "updater/download_folder.h"

namespace orvane::lib {
namespace {

// Never destroyed: the lock stays until the process ends, after every
// thread that may still write to the folder.
SingleInstance*& claimed() {
  static SingleInstance* instance = nullptr;
  return instance;
}

void say(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

// The folders this program keeps in its data folder, whoever made them.
void narrow_own_folders(const std::filesystem::path& data_dir) {
  for (const std::filesystem::path& folder :
       {data_dir, data_dir / assets::STORE_DIR, data_dir / shell::WEBVIEW_DATA_DIR,
        data_dir / updater::DOWNLOADS_FOLDER}) {
    if (auto note = narrow_private_folder(folder)) say(*note);
  }
}

}  // namespace

Result<bool> claim_data_folder(const std::filesystem::path& data_dir) {
  // A folder that cannot be made holds nothing to guard; set-up then fails on
  // it in its own words.
  if (make_private_folder(data_dir)) return true;
  Result<SingleInstance::Claim> claim = SingleInstance::claim(data_dir, hand_over_name(data_dir));
  if (!claim) return Error{claim.error()};
  switch (claim->outcome) {
    case SingleInstance::Outcome::kFirst:
      if (!claim->instance->listening()) {
        say("a later start of Orvane cannot bring this window forward: " + claim->instance->listen_failure());
      }
      claimed() = claim->instance.release();
      narrow_own_folders(data_dir);
      return true;
    case SingleInstance::Outcome::kUnlocked:
      // A file system without locks: the folder is used as before.
      say(claim->why + "; another copy of Orvane on this data folder would go unnoticed");
      narrow_own_folders(data_dir);
      return true;
    case SingleInstance::Outcome::kHandedOver: return false;
    case SingleInstance::Outcome::kNotReached:
      std::printf("%s; its window could not be brought forward: %s\n", std::string(ALREADY_RUNNING).c_str(),
                  claim->why.c_str());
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
