// The image group: pages make images from RGBA pixels, from PNG or JPEG
// bytes or files, and read them back. Each image is a resource of the
// calling window. Reading the arguments and files, decoding and writing the
// pixels out run on background threads; the UI thread only looks the image
// up or lists it, so that no call holds it for long, however large the image.
#include <fstream>
#include <string>
#include <system_error>

#include "shell/app_shared.h"
#include "shell/background_jobs.h"
#include "shell/core_group.h"
#include "shell/runtime.h"

namespace orvane::shell {

namespace {

using nlohmann::json;

// Image files larger than this are refused before they are decoded.
constexpr std::uintmax_t MAX_IMAGE_FILE_BYTES = 64ull * 1024 * 1024;

// Two at a time: a decode may hold a few hundred MiB until it is done.
BackgroundJobs& image_jobs() {
  static BackgroundJobs jobs(2);
  return jobs;
}

std::string too_large(const std::string& path, const std::string& size) {
  return "could not read image file " + path + ": it holds " + size + " bytes, at most " +
         std::to_string(MAX_IMAGE_FILE_BYTES) + " are taken";
}

// A regular file's size is checked before it is read; anything else (a
// pipe, a device) is read up to the limit.
Result<std::vector<std::uint8_t>> read_image_file(const std::string& path) {
  std::error_code error;
  auto status = std::filesystem::status(path, error);
  if (error) return make_error("could not read image file " + path + ": " + error.message());
  if (std::filesystem::is_regular_file(status)) {
    auto size = std::filesystem::file_size(path, error);
    if (error) return make_error("could not read image file " + path + ": " + error.message());
    if (size > MAX_IMAGE_FILE_BYTES) return make_error(too_large(path, std::to_string(size)));
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return make_error("could not read image file " + path);
  std::vector<std::uint8_t> bytes;
  char chunk[64 * 1024];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    bytes.insert(bytes.end(), chunk, chunk + in.gcount());
    if (bytes.size() > MAX_IMAGE_FILE_BYTES)
      return make_error(too_large(path, "more than " + std::to_string(MAX_IMAGE_FILE_BYTES)));
  }
  if (in.bad()) return make_error("could not read image file " + path);
  return bytes;
}

json image_record(const Image& image) {
  return {{"rid", image.rid()}, {"width", image.pixels().width}, {"height", image.pixels().height}};
}

using MakeImage = std::function<Result<RgbaImage>(const CoreArgs& args, const InvokePayload& payload)>;

Result<RgbaImage> from_rgba(const CoreArgs& args, const InvokePayload&) {
  auto rgba = args.bytes("rgba");
  if (!rgba) return Error{rgba.error()};
  auto width = args.u32("width");
  if (!width) return Error{width.error()};
  auto height = args.u32("height");
  if (!height) return Error{height.error()};
  return rgba_image(std::move(*rgba), *width, *height);
}

}  // namespace

ImageDecoder Runtime::image_decoder_impl() const {
  return [](const std::vector<std::uint8_t>&) -> Result<RgbaImage> {
    return make_error("images cannot be decoded in this shell");
  };
}

bool Runtime::handle_image_command(const std::string& command, Invoke& call) {
  const std::string name = "core:image|" + command;
  const std::string& owner = call.webview_label;

  if (command == "rgba" || command == "size") {
    CoreArgs args(name, call.payload);
    auto image = resource_arg<Image>(args, "rid", resources_, owner);
    if (!image) {
      call.resolver.reject_text(image.error());
    } else if (command == "size") {
      call.resolver.resolve(json{{"width", (*image)->pixels().width}, {"height", (*image)->pixels().height}});
    } else {
      image_jobs().post([image = *image, resolver = call.resolver] {
        auto answer = rgba_answer(image->pixels());
        if (answer) {
          resolver.resolve(std::move(*answer));
        } else {
          resolver.reject_text(answer.error());
        }
      });
    }
    return true;
  }

  MakeImage make;
  if (command == "new") {
    make = from_rgba;
  } else if (command == "from_bytes") {
    // The bytes come as the key `bytes`, or as the whole payload.
    make = [decode = image_decoder_impl()](const CoreArgs& args, const InvokePayload& payload) -> Result<RgbaImage> {
      if (const auto* raw = std::get_if<std::vector<std::uint8_t>>(&payload)) return decode(*raw);
      auto bytes = args.bytes("bytes");
      if (!bytes) return Error{bytes.error()};
      return decode(*bytes);
    };
  } else if (command == "from_path") {
    make = [decode = image_decoder_impl()](const CoreArgs& args, const InvokePayload&) -> Result<RgbaImage> {
      auto path = args.text("path");
      if (!path) return Error{path.error()};
      auto bytes = read_image_file(*path);
      if (!bytes) return Error{bytes.error()};
      return decode(*bytes);
    };
  } else {
    return false;
  }
  // Made on a background thread, listed on the UI thread.
  image_jobs().post([make = std::move(make), name, payload = std::move(call.payload), owner, resolver = call.resolver,
                     app = std::weak_ptr<AppShared>(shared_)] {
    Result<RgbaImage> pixels = make(CoreArgs(name, payload), payload);
    if (!pixels) {
      resolver.reject_text(pixels.error());
      return;
    }
    auto shared = app.lock();
    if (!shared) return;
    auto image = std::make_shared<Image>(std::move(*pixels));
    (void)shared->post([image, owner, resolver](Runtime& runtime) {
      if (!runtime.find_window(owner)) {
        resolver.reject_text(window_gone(owner).error());
        return;
      }
      runtime.resources_.add(owner, image);
      resolver.resolve(image_record(*image));
    });
  });
  return true;
}

}  // namespace orvane::shell
