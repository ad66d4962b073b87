// The image group: pages make images from RGBA pixels, from PNG or JPEG
// bytes or files, and read them back. Each image is a resource of the
// calling window.
#include <fstream>
#include <string>
#include <system_error>

#include "shell/core_group.h"
#include "shell/runtime.h"

namespace orvane::shell {

namespace {

using nlohmann::json;

// Image files larger than this are refused before they are read.
constexpr std::uintmax_t MAX_IMAGE_FILE_BYTES = 64ull * 1024 * 1024;

Result<std::vector<std::uint8_t>> read_image_file(const std::string& path) {
  std::error_code error;
  auto size = std::filesystem::file_size(path, error);
  if (error) return make_error("could not read image file " + path + ": " + error.message());
  if (size > MAX_IMAGE_FILE_BYTES) {
    return make_error("could not read image file " + path + ": it holds " + std::to_string(size) + " bytes, at most " +
                      std::to_string(MAX_IMAGE_FILE_BYTES) + " are taken");
  }
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes(size);
  if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
    return make_error("could not read image file " + path);
  }
  return bytes;
}

json image_record(const Image& image) {
  return {{"rid", image.rid()}, {"width", image.pixels().width}, {"height", image.pixels().height}};
}

}  // namespace

Result<RgbaImage> Runtime::decode_image_impl(const std::vector<std::uint8_t>&) {
  return make_error("images cannot be decoded in this shell");
}

bool Runtime::handle_image_command(const std::string& command, Invoke& call) {
  const std::string name = "core:image|" + command;
  const std::string& owner = call.webview_label;
  CoreArgs args(name, call.payload);

  auto add = [&](Result<RgbaImage> pixels) -> Result<json> {
    if (!pixels) return Error{pixels.error()};
    auto image = std::make_shared<Image>(std::move(*pixels));
    resources_.add(owner, image);
    return image_record(*image);
  };

  Result<json> answer = json(nullptr);
  if (command == "new") {
    answer = [&]() -> Result<json> {
      auto rgba = args.bytes("rgba");
      if (!rgba) return Error{rgba.error()};
      auto width = args.u32("width");
      if (!width) return Error{width.error()};
      auto height = args.u32("height");
      if (!height) return Error{height.error()};
      return add(rgba_image(std::move(*rgba), *width, *height));
    }();
  } else if (command == "from_bytes") {
    // The bytes come as the key `bytes`, or as the whole payload.
    auto* raw = std::get_if<std::vector<std::uint8_t>>(&call.payload);
    auto bytes = raw ? Result<std::vector<std::uint8_t>>(*raw) : args.bytes("bytes");
    answer = bytes ? add(decode_image_impl(*bytes)) : Result<json>(Error{bytes.error()});
  } else if (command == "from_path") {
    auto path = args.text("path");
    auto bytes = path ? read_image_file(*path) : Result<std::vector<std::uint8_t>>(Error{path.error()});
    answer = bytes ? add(decode_image_impl(*bytes)) : Result<json>(Error{bytes.error()});
  } else if (command == "rgba" || command == "size") {
    auto image = resource_arg<Image>(args, "rid", resources_, owner);
    if (!image)
      answer = Error{image.error()};
    else if (command == "rgba")
      answer = json((*image)->pixels().rgba);
    else
      answer = json{{"width", (*image)->pixels().width}, {"height", (*image)->pixels().height}};
  } else {
    return false;
  }
  settle(call.resolver, answer);
  return true;
}

}  // namespace orvane::shell
