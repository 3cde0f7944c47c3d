// Pictures made ready for upload: decoded, turned upright, fitted into a box and re-encoded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace images {

// Pictures in formats other than JPEG (which is scaled while it is decoded) above this many
// pixels are not decoded: they would exist whole in memory first, gigabytes for a 20000 x 20000
// PNG of a few hundred kilobytes.
inline constexpr std::int64_t kWholeDecodeMaxPixels = 64'000'000;

// Encoded bytes and the file name that goes with their encoding.
struct EncodedImage {
  std::string bytes;
  std::string fileName;
};

// Fits the picture into maxSide × maxSide and, when maxWidth is above 0, into that width (never
// enlarging), after applying its EXIF orientation.
// PNG stays PNG (it may hold transparency); anything else becomes JPEG at jpegQuality, flattened
// onto white, and its name ends in ".jpg" unless it already says JPEG. Throws std::runtime_error
// with the decoder's words for data that is no readable image, and for a picture past
// kWholeDecodeMaxPixels that is no JPEG.
EncodedImage fitImage(const std::string& bytes, const std::string& fileName, int maxSide,
                      int jpegQuality = 85, int maxWidth = 0);

// The MIME type of a picture by its first bytes (JPEG, PNG, WebP, GIF or BMP), never by a name or
// a type someone claims; none for anything else.
std::optional<std::string> sniffedImageType(std::string_view bytes);

// The decoder's name of the format ("png", "jpeg", "webp", ...) when the bytes decode whole as a
// picture; none otherwise.
std::optional<std::string> decodedImageFormat(const std::string& bytes);

}  // namespace images
