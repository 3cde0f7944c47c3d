#include "platform/images/image_pick.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "base/json.h"
#include "engine/channels/method_channel.h"

namespace images {

EncodedImage readAndFitImage(const std::string& path, int maxSide, int jpegQuality) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto slash = path.rfind('/');
  return fitImage(bytes, slash == std::string::npos ? path : path.substr(slash + 1), maxSide,
                  jpegQuality);
}

base::Future<std::optional<EncodedImage>> pickImage(ImagePickOptions options) {
  base::Json args = {
      {"title", options.title},
      {"acceptedTypes",
       base::Json::array({{{"label", "Images"},
                           {"mimeTypes", base::Json::array({"image/png", "image/jpeg", "image/webp",
                                                            "image/gif", "image/bmp"})}}})},
  };
  base::Json paths =
      co_await ui::MethodChannel("baltrune/file_selector").invokeMethod("openFile", args);
  if (!paths.is_array() || paths.empty() || !paths.front().is_string()) co_return std::nullopt;
  co_return readAndFitImage(paths.front().get<std::string>(), options.maxSide, options.jpegQuality);
}

}  // namespace images
