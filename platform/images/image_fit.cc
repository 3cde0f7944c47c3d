#include "platform/images/image_fit.h"

#include <stdexcept>

namespace images {

EncodedImage fitImage(const std::string&, const std::string&, int, int) {
  throw std::runtime_error("not a readable image");
}

}  // namespace images
