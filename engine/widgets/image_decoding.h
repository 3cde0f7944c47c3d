// Pictures decoded from their encoded bytes. One decoding serves a bytes object while its picture
// is in use: the check that the bytes decode, an image that rebuilds and a tile scrolled back into
// view share it. The decoder is picked by the bytes' signature where it is known, since asking GIO
// to guess the type of every picture cost more than decoding a small one; a PNG is read by Cairo,
// which gives the pixels in the layout they are drawn in, without gdk-pixbuf's loader around it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

typedef struct _GdkPixbuf GdkPixbuf;

namespace ui {

using ImageBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// A decoded picture as Cairo's ARGB32 draws it: premultiplied native-endian ARGB, row after row.
struct DecodedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};

// The bytes decoded; null when they do not decode (empty, truncated, not a picture).
std::shared_ptr<const DecodedImage> decodedImage(const ImageBytes& bytes);
// Whether decodedImage gives a picture; the decoding is kept for the picture that follows.
bool imageDecodes(const ImageBytes& bytes);

// The bytes decoded by gdk-pixbuf, or null; the caller owns the reference.
GdkPixbuf* decodePixbuf(const std::uint8_t* data, std::size_t size);

}  // namespace ui
