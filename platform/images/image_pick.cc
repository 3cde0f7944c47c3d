#include "platform/images/image_pick.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "base/json.h"
#include "engine/channels/method_channel.h"
#include "platform/files/private_temp.h"

namespace images {

EncodedImage readAndFitImage(const std::string& path, int maxSide, int jpegQuality, int maxWidth) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto slash = path.rfind('/');
  return fitImage(bytes, slash == std::string::npos ? path : path.substr(slash + 1), maxSide,
                  jpegQuality, maxWidth);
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
  co_return readAndFitImage(paths.front().get<std::string>(), options.maxSide, options.jpegQuality,
                            options.maxWidth);
}

TempPhoto::~TempPhoto() {
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

std::shared_ptr<TempPhoto> savePhoto(const EncodedImage& image) {
  const auto dot = image.fileName.rfind('.');
  const std::string extension = dot == std::string::npos ? ".jpg" : image.fileName.substr(dot);
  return std::make_shared<TempPhoto>(files::PrivateTempDir::instance().createFile(
      "photo", extension, files::Bytes(image.bytes.begin(), image.bytes.end())));
}

base::Future<std::optional<std::shared_ptr<TempPhoto>>> takePhoto(PhotoOptions options) {
  // No side cap beyond the width: a tall receipt keeps its length.
  auto picked = co_await pickImage({.title = options.title,
                                    .maxSide = 1 << 15,
                                    .jpegQuality = options.jpegQuality,
                                    .maxWidth = options.maxWidth});
  if (!picked) co_return std::nullopt;
  co_return savePhoto(*picked);
}

}  // namespace images
