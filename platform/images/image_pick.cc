/*
 * Asks the platform's file chooser for pictures over a method channel and passes each chosen file
 * through fitImage. pickImage and pickImages share chooseImageFiles and readAndFitImage; takePhoto
 * builds on pickImage and stores the result with savePhoto. From then on the TempPhoto owns the
 * file on disk, and readPhoto must run while a holder still exists.
 */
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
  // Only the last path component goes on, since fitImage derives the output name and format from
  // it.
  const auto slash = path.rfind('/');
  return fitImage(bytes, slash == std::string::npos ? path : path.substr(slash + 1), maxSide,
                  jpegQuality, maxWidth);
}

namespace {

// title is a reference held across the await. Both callers pass a member of their own options,
// taken by value and so alive in their coroutine frame until the answer arrives.
base::Future<base::Json> chooseImageFiles(const std::string& title, bool multiple, bool camera) {
  base::Json args = {
      {"title", title},
      {"acceptedTypes",
       base::Json::array({{{"label", "Images"},
                           {"mimeTypes", base::Json::array({"image/png", "image/jpeg", "image/webp",
                                                            "image/gif", "image/bmp"})}}})},
  };
  if (multiple) args["multiple"] = true;
  if (camera) args["capture"] = true;
  co_return co_await ui::MethodChannel("baltrune/file_selector").invokeMethod("openFile", args);
}

}  // namespace

base::Future<std::optional<EncodedImage>> pickImage(ImagePickOptions options) {
  base::Json paths = co_await chooseImageFiles(options.title, false, options.camera);
  // An answer that is no array, is empty, or does not start with a string counts as cancelled.
  if (!paths.is_array() || paths.empty() || !paths.front().is_string()) co_return std::nullopt;
  co_return readAndFitImage(paths.front().get<std::string>(), options.maxSide, options.jpegQuality,
                            options.maxWidth);
}

base::Future<std::vector<EncodedImage>> pickImages(ImagePickOptions options) {
  const base::Json paths = co_await chooseImageFiles(options.title, true, options.camera);
  std::vector<EncodedImage> out;
  if (!paths.is_array()) co_return out;
  // Entries that are not strings are skipped, but one file that cannot be read or decoded fails
  // the whole call.
  for (const auto& path : paths)
    if (path.is_string())
      out.push_back(readAndFitImage(path.get<std::string>(), options.maxSide,
                                    options.jpegQuality, options.maxWidth));
  co_return out;
}

EncodedImage readPhoto(const TempPhoto& photo) {
  const std::string& path = photo.path();
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("Could not read the photo");
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) throw std::runtime_error("Could not read the photo");
  const auto slash = path.find_last_of('/');
  // The bytes go out as stored, without another decoding or fitting.
  return {std::move(bytes), slash == std::string::npos ? path : path.substr(slash + 1)};
}

TempPhoto::~TempPhoto() {
  // Taking the error code keeps remove from throwing out of a destructor; a file already gone is
  // no problem.
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

std::shared_ptr<TempPhoto> savePhoto(const EncodedImage& image) {
  const auto dot = image.fileName.rfind('.');
  // The extension keeps its dot: "label.jpg" gives ".jpg". It matches the encoding, because
  // fitImage has already adjusted the name.
  const std::string extension = dot == std::string::npos ? ".jpg" : image.fileName.substr(dot);
  return std::make_shared<TempPhoto>(files::PrivateTempDir::instance().createFile(
      "photo", extension, files::Bytes(image.bytes.begin(), image.bytes.end())));
}

// The box side is 32768, so in practice the width decides: a 3000 × 9000 receipt becomes 2560 ×
// 7680.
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
