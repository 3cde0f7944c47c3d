// One picture chosen by the user. The desktop has no photo library: both the gallery and the
// camera are served by the file chooser, filtered to images.
#pragma once

#include <optional>
#include <string>

#include "base/future.h"
#include "platform/images/image_fit.h"

namespace images {

struct ImagePickOptions {
  std::string title = "Choose a picture";
  int maxSide = 1024;
  int jpegQuality = 85;
};

// The chosen file read and fitted by fitImage; none when the chooser was cancelled. A file that
// cannot be read or decoded fails with std::runtime_error.
base::Future<std::optional<EncodedImage>> pickImage(ImagePickOptions options = {});

// Reads the file and fits it, named by the file's own name (tests and drops use it directly).
EncodedImage readAndFitImage(const std::string& path, int maxSide, int jpegQuality);

}  // namespace images
