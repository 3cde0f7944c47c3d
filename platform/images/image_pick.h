// One picture chosen by the user. The desktop has no photo library: both the gallery and the
// camera are served by the file chooser, filtered to images.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/future.h"
#include "platform/images/image_fit.h"

namespace images {

struct ImagePickOptions {
  std::string title = "Choose a picture";
  int maxSide = 1024;
  int jpegQuality = 85;
  int maxWidth = 0;  // above 0: no wider than this either
  bool camera = false;  // where a camera can be offered first (a phone's browser), it is
};

// The chosen file read and fitted by fitImage; none when the chooser was cancelled. A file that
// cannot be read or decoded fails with std::runtime_error.
base::Future<std::optional<EncodedImage>> pickImage(ImagePickOptions options = {});
// Several at once, in the order chosen; empty when the chooser was cancelled.
base::Future<std::vector<EncodedImage>> pickImages(ImagePickOptions options = {});

// Reads the file and fits it, named by the file's own name (tests and drops use it directly).
EncodedImage readAndFitImage(const std::string& path, int maxSide, int jpegQuality,
                             int maxWidth = 0);

// A photo for reading, in the process's private folder (mode 0700); the file is removed when the
// last holder lets it go, so no path outlives its reading.
class TempPhoto {
 public:
  explicit TempPhoto(std::string path) : path_(std::move(path)) {}
  ~TempPhoto();
  TempPhoto(const TempPhoto&) = delete;
  TempPhoto& operator=(const TempPhoto&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

struct PhotoOptions {
  std::string title = "Take a photo";
  int maxWidth = 2560;
  int jpegQuality = 95;
};

// The picture fitted to the width and written to the private folder.
std::shared_ptr<TempPhoto> savePhoto(const EncodedImage& image);

// The saved photo's bytes, named by its file's own name; std::runtime_error when it cannot be read.
EncodedImage readPhoto(const TempPhoto& photo);

// A photo for reading: the desktop has no camera facility, so it comes through the file chooser,
// fitted and saved by savePhoto. None when cancelled; fails like pickImage.
base::Future<std::optional<std::shared_ptr<TempPhoto>>> takePhoto(PhotoOptions options = {});

}  // namespace images
