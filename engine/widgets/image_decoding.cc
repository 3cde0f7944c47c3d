/*
 * Turns encoded images into 32-bit premultiplied ARGB pixels and remembers the result by bytes
 * object, so that a check followed by a use decodes once. PNGs go to Cairo first; other formats,
 * and PNGs it cannot deliver, go through a gdk-pixbuf loader. The table of decodings keeps weak
 * references to the bytes and to the pictures handed out, plus a limited number of strong ones to
 * pictures not yet taken. It is shared without a lock, so two threads must not enter it at once.
 */
#include "engine/widgets/image_decoding.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace ui {

namespace {

// gdk-pixbuf's format name for the signatures it is known by, else none (it then sniffs).
const char* formatOf(const std::uint8_t* data, std::size_t size) {
  const auto starts = [&](std::string_view magic) {
    return size >= magic.size() && std::memcmp(data, magic.data(), magic.size()) == 0;
  };
  if (starts("\x89PNG\r\n\x1a\n")) return "png";
  if (starts("\xff\xd8\xff")) return "jpeg";
  if (starts("GIF87a") || starts("GIF89a")) return "gif";
  return nullptr;
}

// A PNG read by Cairo, which gives its own pixel layout at once; null when Cairo cannot read it.
std::shared_ptr<DecodedImage> decodePng(const std::vector<std::uint8_t>& bytes) {
  struct Reader {
    const std::vector<std::uint8_t>& bytes;
    std::size_t at = 0;
    static cairo_status_t read(void* self, unsigned char* out, unsigned int length) {
      auto* r = static_cast<Reader*>(self);
      // All or nothing: the position never passes the size, so the subtraction cannot wrap below
      // zero.
      if (length > r->bytes.size() - r->at) return CAIRO_STATUS_READ_ERROR;
      std::memcpy(out, r->bytes.data() + r->at, length);
      r->at += length;
      return CAIRO_STATUS_SUCCESS;
    }
  } reader{bytes};
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(Reader::read, &reader);
  std::shared_ptr<DecodedImage> image;
  const cairo_format_t format = cairo_image_surface_get_format(surface);
  // Other pixel layouts leave the image null, so that decode() tries gdk-pixbuf. A failed read
  // still gives a surface, one in an error state, which is why it is destroyed on either path.
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS &&
      (format == CAIRO_FORMAT_ARGB32 || format == CAIRO_FORMAT_RGB24)) {
    image = std::make_shared<DecodedImage>();
    image->width = cairo_image_surface_get_width(surface);
    image->height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    image->pixels.resize(static_cast<std::size_t>(image->width) * image->height);
    for (int y = 0; y < image->height; ++y)
      std::memcpy(image->pixels.data() + static_cast<std::size_t>(y) * image->width,
                  data + static_cast<std::size_t>(y) * stride, image->width * 4u);
    // An opaque PNG comes as RGB24, whose top byte is not alpha.
    if (format == CAIRO_FORMAT_RGB24)
      for (auto& pixel : image->pixels) pixel |= 0xff000000u;
  }
  cairo_surface_destroy(surface);
  return image;
}

std::shared_ptr<const DecodedImage> decode(const std::vector<std::uint8_t>& bytes) {
  if (const char* format = formatOf(bytes.data(), bytes.size());
      format && std::string_view(format) == "png")
    if (auto image = decodePng(bytes)) return image;
  GdkPixbuf* pixbuf = decodePixbuf(bytes.data(), bytes.size());
  if (!pixbuf) return nullptr;
  auto image = std::make_shared<DecodedImage>();
  image->width = gdk_pixbuf_get_width(pixbuf);
  image->height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  const guchar* src = gdk_pixbuf_read_pixels(pixbuf);
  image->pixels.resize(static_cast<std::size_t>(image->width) * image->height);
  std::uint32_t* out = image->pixels.data();
  for (int y = 0; y < image->height; ++y) {
    const guchar* in = src + static_cast<std::size_t>(y) * stride;
    for (int x = 0; x < image->width; ++x, in += channels) {
      // gdk-pixbuf keeps colours unmultiplied, so each is scaled by alpha: 200 at alpha 128
      // becomes 200 * 128 / 255 = 100. Without alpha a pixel has no fourth byte to read.
      const unsigned a = alpha ? in[3] : 255;
      *out++ = (a << 24) | ((in[0] * a / 255) << 16) | ((in[1] * a / 255) << 8) | (in[2] * a / 255);
    }
  }
  g_object_unref(pixbuf);
  return image;
}

// Decodings by bytes object. A checked picture is held until a picture takes it (at most
// kHeldUnused of them), after that only while something uses it.
struct Decoding {
  std::weak_ptr<const std::vector<std::uint8_t>> bytes;
  // Stays true after the picture is released, so a later check needs no decoding.
  bool decodes = false;
  std::weak_ptr<const DecodedImage> inUse;
  std::shared_ptr<const DecodedImage> held;
};
constexpr std::size_t kHeldUnused = 64;

std::vector<Decoding>& decodings() {
  static std::vector<Decoding> all;
  return all;
}

// The reference points into the table and holds until the next call, which may erase or add
// entries.
Decoding& decodingOf(const ImageBytes& bytes) {
  auto& all = decodings();
  std::erase_if(all, [](const Decoding& d) { return d.bytes.expired(); });
  // Neither ordered before the other means the same shared owner, so equal bytes in another object
  // get their own entry.
  for (auto& d : all)
    if (!d.bytes.owner_before(bytes) && !bytes.owner_before(d.bytes)) return d;
  Decoding fresh{.bytes = bytes};
  if (auto image = decode(*bytes)) {
    fresh.decodes = true;
    fresh.inUse = image;
    fresh.held = std::move(image);
  }
  const auto held = std::count_if(all.begin(), all.end(), [](const Decoding& d) { return d.held; });
  // At the limit the oldest entry still holding a picture gives it up. Its decodes flag stays, and
  // decodedImage() decodes again when asked.
  if (static_cast<std::size_t>(held) >= kHeldUnused)
    for (auto& d : all)
      if (d.held) {
        d.held.reset();
        break;
      }
  all.push_back(std::move(fresh));
  return all.back();
}

}  // namespace

GdkPixbuf* decodePixbuf(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return nullptr;
  GdkPixbufLoader* loader = nullptr;
  if (const char* format = formatOf(data, size))
    loader = gdk_pixbuf_loader_new_with_type(format, nullptr);
  if (!loader) loader = gdk_pixbuf_loader_new();
  bool ok = gdk_pixbuf_loader_write(loader, data, size, nullptr);
  // Close runs even after a failed write, because a loader has to be closed before it is released.
  ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
  GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  // The loader owns the pixbuf, so a reference is taken before the loader goes; the caller has to
  // unref it.
  if (pixbuf) g_object_ref(pixbuf);
  g_object_unref(loader);
  return pixbuf;
}

std::shared_ptr<const DecodedImage> decodedImage(const ImageBytes& bytes) {
  if (!bytes || bytes->empty()) return nullptr;
  Decoding& d = decodingOf(bytes);
  if (!d.decodes) return nullptr;
  // A held picture is handed over once; after that inUse lets callers share it while one of them
  // keeps it.
  auto image = d.held ? std::move(d.held) : d.inUse.lock();
  d.held.reset();
  if (!image) {
    image = decode(*bytes);
    d.inUse = image;
  }
  return image;
}

bool imageDecodes(const ImageBytes& bytes) {
  return bytes && !bytes->empty() && decodingOf(bytes).decodes;
}

}  // namespace ui
