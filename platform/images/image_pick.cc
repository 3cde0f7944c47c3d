#include "platform/images/image_pick.h"

#include <stdexcept>

namespace images {

base::Future<std::optional<EncodedImage>> pickImage(ImagePickOptions) { co_return std::nullopt; }

EncodedImage readAndFitImage(const std::string& path, int, int) {
  throw std::runtime_error("cannot read " + path);
}

}  // namespace images
