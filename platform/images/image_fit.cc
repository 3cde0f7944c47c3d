/*
 * Recognises picture data and turns it into a PNG or JPEG within given limits, using gdk-pixbuf.
 * fitImage feeds the loader piece by piece; onSizePrepared runs inside one of those writes and
 * reports back through a SizeCheck on fitImage's stack, which decides whether feeding goes on. The
 * pixels are then turned upright, scaled and encoded in that order, because the limits apply to
 * the upright picture. sniffedImageType looks at leading bytes only, while decodedImageFormat runs
 * the whole decoder.
 */
#include "platform/images/image_fit.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string_view>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace images {
namespace {

struct GObjectUnref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, GObjectUnref>;

// Frees the error, so the caller's pointer is dead afterwards. With no error or no message, the
// fallback becomes the text.
std::string takeError(GError* error, const char* fallback) {
  std::string text = error && error->message ? error->message : fallback;
  if (error) g_error_free(error);
  return text;
}

// "Shop.PNG" gives "png"; "camera" and "camera." both give an empty string.
std::string lowerExtension(const std::string& fileName) {
  const auto dot = fileName.rfind('.');
  if (dot == std::string::npos) return "";
  std::string e = fileName.substr(dot + 1);
  std::transform(e.begin(), e.end(), e.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return e;
}

// What the decoder said of the picture's size before making room for it.
struct SizeCheck {
  int width = 0, height = 0;
  bool tooLarge = false;
};

// The loader calls this during a write, before it allocates the pixels, so a size set here still
// takes effect.
void onSizePrepared(GdkPixbufLoader* loader, gint width, gint height, gpointer data) {
  auto* check = static_cast<SizeCheck*>(data);
  check->width = width;
  check->height = height;
  // Widened before multiplying: 50000 × 50000 is 2.5 billion, more than a 32-bit int holds.
  if (static_cast<std::int64_t>(width) * height <= kWholeDecodeMaxPixels) return;
  GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader);
  gchar* name = format ? gdk_pixbuf_format_get_name(format) : nullptr;
  const bool jpeg = name && std::string_view(name) == "jpeg";
  g_free(name);
  if (!jpeg) {
    // A size of nothing stops the decoder before it makes room for the pixels.
    check->tooLarge = true;
    gdk_pixbuf_loader_set_size(loader, 0, 0);
    return;
  }
  // Decoded at a fraction of its size; the fit below scales it the rest of the way.
  const double scale = std::sqrt(double(kWholeDecodeMaxPixels) / (double(width) * height));
  // A 9000 × 8000 JPEG has a scale of sqrt(64/72), about 0.943, and is decoded at about 8485 ×
  // 7542. Rounding down stays under the limit, and max keeps a very thin picture from getting a
  // side of 0.
  gdk_pixbuf_loader_set_size(loader, std::max(1, int(width * scale)),
                             std::max(1, int(height * scale)));
}

}  // namespace

std::optional<std::string> sniffedImageType(std::string_view bytes) {
  const auto starts = [&](std::string_view magic, std::size_t at = 0) {
    return bytes.size() >= at + magic.size() && bytes.substr(at, magic.size()) == magic;
  };
  if (starts("\xff\xd8\xff")) return "image/jpeg";
  if (starts("\x89PNG\r\n\x1a\n")) return "image/png";
  // Bytes 4 to 7 hold the RIFF length and are skipped. WAVE sounds start with RIFF too, so the
  // second tag is needed.
  if (starts("RIFF") && starts("WEBP", 8)) return "image/webp";
  if (starts("GIF87a") || starts("GIF89a")) return "image/gif";
  if (starts("BM") && bytes.size() >= 26) return "image/bmp";
  return std::nullopt;
}

std::optional<std::string> decodedImageFormat(const std::string& bytes) {
  if (bytes.empty()) return std::nullopt;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  const bool written = gdk_pixbuf_loader_write(
      loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr);
  // Closing is where a cut-off file shows up, and a loader has to be closed before its last
  // reference goes, so this runs even after a failed write.
  const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
  std::optional<std::string> name;
  GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader);
  if (written && closed && gdk_pixbuf_loader_get_pixbuf(loader) && format) {
    gchar* n = gdk_pixbuf_format_get_name(format);
    if (n) name = n;
    g_free(n);
  }
  g_object_unref(loader);
  return name;
}

EncodedImage fitImage(const std::string& bytes, const std::string& fileName, int maxSide,
                      int jpegQuality, int maxWidth) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  SizeCheck check;
  g_signal_connect(loader, "size-prepared", G_CALLBACK(onSizePrepared), &check);
  GError* error = nullptr;
  bool written = true;
  // Small pieces until the size is known: a few rows decoded past the header, not the picture.
  for (std::size_t at = 0; written && !check.tooLarge && at < bytes.size();) {
    // Pieces are 4 KiB until onSizePrepared has set the width, then 1 MiB.
    const std::size_t piece = std::min(bytes.size() - at, check.width ? std::size_t(1) << 20 : 4096);
    written = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()) + at,
                                      piece, &error);
    at += piece;
  }
  // Tested before written, because a stopped decoder may also make the write fail, and the size
  // message has to win.
  if (check.tooLarge) {
    gdk_pixbuf_loader_close(loader, nullptr);
    g_object_unref(loader);
    if (error) g_error_free(error);
    throw std::runtime_error("The picture is too large to use (" + std::to_string(check.width) +
                             " \u00d7 " + std::to_string(check.height) + " pixels).");
  }
  // A failed write has already filled error, and a GError must not be set twice, so closing then
  // gets nullptr.
  const bool closed = gdk_pixbuf_loader_close(loader, written ? &error : nullptr);
  if (!written || !closed) {
    g_object_unref(loader);
    throw std::runtime_error(takeError(error, "not a readable image"));
  }
  GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader);
  if (!decoded) {
    g_object_unref(loader);
    throw std::runtime_error("not a readable image");
  }
  // Turns EXIF orientation into pixels, as a photo viewer shows it.
  Pixbuf source(gdk_pixbuf_apply_embedded_orientation(decoded));
  // source holds its own reference, so the loader and its pixbuf can go.
  g_object_unref(loader);

  const int width = gdk_pixbuf_get_width(source.get());
  const int height = gdk_pixbuf_get_height(source.get());
  // 3000 × 2000 in a box of 1024 gives 0.3413, which rounds to 1024 × 683 below.
  double scale = std::min(1.0, double(maxSide) / std::max(width, height));
  if (maxWidth > 0) scale = std::min(scale, double(maxWidth) / width);
  Pixbuf fitted;
  if (scale < 1.0) {
    const int w = std::max(1, int(std::lround(width * scale)));
    const int h = std::max(1, int(std::lround(height * scale)));
    fitted.reset(gdk_pixbuf_scale_simple(source.get(), w, h, GDK_INTERP_HYPER));
  } else {
    // A second reference, since source and fitted each drop one.
    fitted.reset(GDK_PIXBUF(g_object_ref(source.get())));
  }

  // The name, not the data, selects the encoder: PNG bytes named "camera" come out as JPEG.
  const std::string extension = lowerExtension(fileName);
  const bool png = extension == "png";
  EncodedImage out;
  out.fileName = fileName;
  if (!png && extension != "jpg" && extension != "jpeg") {
    const auto dot = fileName.rfind('.');
    out.fileName = (dot == std::string::npos ? fileName : fileName.substr(0, dot)) + ".jpg";
  }
  gchar* buffer = nullptr;
  gsize size = 0;
  bool saved = false;
  if (png) {
    saved = gdk_pixbuf_save_to_buffer(fitted.get(), &buffer, &size, "png", &error, nullptr);
  } else {
    // JPEG has no transparency: flatten onto white rather than black.
    Pixbuf opaque;
    GdkPixbuf* toSave = fitted.get();
    if (gdk_pixbuf_get_has_alpha(toSave)) {
      // Both checker colours are white, so the checkerboard becomes a plain background.
      opaque.reset(gdk_pixbuf_composite_color_simple(
          toSave, gdk_pixbuf_get_width(toSave), gdk_pixbuf_get_height(toSave), GDK_INTERP_NEAREST,
          255, 8, 0xffffffff, 0xffffffff));
      toSave = opaque.get();
    }
    const std::string quality = std::to_string(std::clamp(jpegQuality, 0, 100));
    saved = gdk_pixbuf_save_to_buffer(toSave, &buffer, &size, "jpeg", &error, "quality",
                                      quality.c_str(), nullptr);
  }
  if (!saved) throw std::runtime_error(takeError(error, "could not encode the picture"));
  out.bytes.assign(buffer, size);
  g_free(buffer);
  return out;
}

}  // namespace images
