#include "platform/images/picture_reading.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <tesseract/capi.h>
// Result::text() as UTF-8.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <limits>
#include <stdexcept>

#include "base/shared_library.h"

namespace images {
namespace {

struct PixbufUnref {
  void operator()(GdkPixbuf* p) const { g_object_unref(p); }
};
using OwnedPixbuf = std::unique_ptr<GdkPixbuf, PixbufUnref>;

std::string trimmedAscii(const std::string& text) {
  const auto isSpace = [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  std::size_t b = 0, e = text.size();
  while (b < e && isSpace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && isSpace(static_cast<unsigned char>(text[e - 1]))) --e;
  return text.substr(b, e - b);
}

// Tesseract through its C functions, loaded with the first recognition: linked, it and the
// libraries it links (curl, libarchive, Leptonica and their own) would load at every start.
struct Tesseract {
  decltype(&TessBaseAPICreate) create;
  decltype(&TessBaseAPIDelete) destroy;
  decltype(&TessBaseAPISetVariable) setVariable;
  decltype(&TessBaseAPIInit2) init;
  decltype(&TessBaseAPISetImage) setImage;
  decltype(&TessBaseAPISetSourceResolution) setSourceResolution;
  decltype(&TessBaseAPIGetUTF8Text) utf8Text;
  decltype(&TessDeleteText) deleteText;
  decltype(&TessBaseAPIClear) clear;
  decltype(&TessBaseAPIEnd) end;
};

const Tesseract& tesseract() {
  static const Tesseract api = [] {
    base::SharedLibrary lib("text recognition", {TESSERACT_LIBRARY});
    Tesseract t;
    lib.bind(t.create, "TessBaseAPICreate");
    lib.bind(t.destroy, "TessBaseAPIDelete");
    lib.bind(t.setVariable, "TessBaseAPISetVariable");
    lib.bind(t.init, "TessBaseAPIInit2");
    lib.bind(t.setImage, "TessBaseAPISetImage");
    lib.bind(t.setSourceResolution, "TessBaseAPISetSourceResolution");
    lib.bind(t.utf8Text, "TessBaseAPIGetUTF8Text");
    lib.bind(t.deleteText, "TessDeleteText");
    lib.bind(t.clear, "TessBaseAPIClear");
    lib.bind(t.end, "TessBaseAPIEnd");
    return t;
  }();
  return api;
}

// Tesseract's handle, ended whatever happens.
class Recognizer {
 public:
  Recognizer() : t_(tesseract()), api_(t_.create()) {
    // Its warnings (resolution guesses and the like) are not ours to print.
    t_.setVariable(api_, "debug_file", "/dev/null");
    if (t_.init(api_, nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0) {
      t_.destroy(api_);
      throw std::runtime_error("text recognition is not available (no English data)");
    }
  }
  ~Recognizer() {
    t_.end(api_);
    t_.destroy(api_);
  }
  Recognizer(const Recognizer&) = delete;
  Recognizer& operator=(const Recognizer&) = delete;

  std::string read(const GreyPicture& picture) {
    t_.setImage(api_, picture.pixels.data(), picture.width, picture.height, 1, picture.width);
    // Photos carry no trustworthy resolution; this keeps Tesseract from guessing per call.
    t_.setSourceResolution(api_, 300);
    char* text = t_.utf8Text(api_);
    std::string out = text ? trimmedAscii(text) : std::string();
    if (text) t_.deleteText(text);
    t_.clear(api_);
    return out;
  }

 private:
  const Tesseract& t_;
  TessBaseAPI* api_;
};

// Half the size, each pixel the mean of the four it covers: a blurred photo's bars sharpen.
GreyPicture halved(const GreyPicture& in) {
  GreyPicture out;
  out.width = std::max(1, in.width / 2);
  out.height = std::max(1, in.height / 2);
  out.scaled = true;
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
  for (int y = 0; y < out.height; ++y) {
    const std::uint8_t* a = in.pixels.data() + static_cast<std::size_t>(2 * y) * in.width;
    const std::uint8_t* b = 2 * y + 1 < in.height ? a + in.width : a;
    for (int x = 0; x < out.width; ++x) {
      const int x1 = 2 * x + 1 < in.width ? 2 * x + 1 : 2 * x;
      out.pixels[static_cast<std::size_t>(y) * out.width + x] =
          static_cast<std::uint8_t>((a[2 * x] + a[x1] + b[2 * x] + b[x1] + 2) / 4);
    }
  }
  return out;
}

}  // namespace

namespace detail {
// One thread for all picture reading: recognition is heavy, and two at once would only share
// the same cores.
background::SerialWorker& readingWorker() {
  static background::SerialWorker* worker = new background::SerialWorker();
  return *worker;
}
}  // namespace detail

std::optional<GreyPicture> loadGreyPicture(const std::string& path, int maxSide) {
  int width = 0, height = 0;
  GdkPixbufFormat* format = gdk_pixbuf_get_file_info(path.c_str(), &width, &height);
  if (!format || width <= 0 || height <= 0) return std::nullopt;
  gchar* formatName = gdk_pixbuf_format_get_name(format);
  const bool jpeg = formatName && std::string_view(formatName) == "jpeg";
  g_free(formatName);
  if (!jpeg && static_cast<std::int64_t>(width) * height > kWholeDecodeMaxPixels)
    return std::nullopt;
  GError* error = nullptr;
  // Decoded at the size asked for: a 40-megapixel photo never exists whole in memory.
  const bool scale = std::max(width, height) > maxSide;
  OwnedPixbuf decoded(
      scale ? gdk_pixbuf_new_from_file_at_scale(path.c_str(), maxSide, maxSide, TRUE, &error)
            : gdk_pixbuf_new_from_file(path.c_str(), &error));
  if (error) g_error_free(error);
  if (!decoded) return std::nullopt;
  OwnedPixbuf upright(gdk_pixbuf_apply_embedded_orientation(decoded.get()));
  if (!upright) return std::nullopt;
  GdkPixbuf* p = upright.get();
  if (gdk_pixbuf_get_colorspace(p) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(p) != 8)
    return std::nullopt;

  GreyPicture out;
  out.width = gdk_pixbuf_get_width(p);
  out.height = gdk_pixbuf_get_height(p);
  out.scaled = scale;
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
  const int channels = gdk_pixbuf_get_n_channels(p);
  const bool alpha = gdk_pixbuf_get_has_alpha(p);
  const int stride = gdk_pixbuf_get_rowstride(p);
  const guchar* rows = gdk_pixbuf_read_pixels(p);
  for (int y = 0; y < out.height; ++y) {
    const guchar* px = rows + static_cast<std::ptrdiff_t>(y) * stride;
    std::uint8_t* dst = out.pixels.data() + static_cast<std::size_t>(y) * out.width;
    for (int x = 0; x < out.width; ++x, px += channels) {
      // Rec. 601 luma in integers; transparent pixels read as white paper.
      int luma = (px[0] * 299 + px[1] * 587 + px[2] * 114 + 500) / 1000;
      if (alpha) luma = (luma * px[3] + 255 * (255 - px[3]) + 127) / 255;
      dst[x] = static_cast<std::uint8_t>(luma);
    }
  }
  return out;
}

std::vector<FoundBarcode> barcodesIn(const GreyPicture& picture, const std::string& formats) {
  std::vector<FoundBarcode> out;
  if (picture.width <= 0 || picture.height <= 0) return out;
  ZXing::DecodeHints hints;
  hints.setTryHarder(true);
  hints.setTryRotate(true);
  // zxing-cpp 1.4 merges its own downscaled passes with an assertion that aborts the process on a
  // linear code found on many rows; the smaller passes are made here instead, one at a time.
  hints.setTryDownscale(false);
  if (!formats.empty()) hints.setFormats(ZXing::BarcodeFormatsFromString(formats));
  const GreyPicture* pass = &picture;
  GreyPicture smaller;
  for (int round = 0;; ++round) {
    const ZXing::ImageView view(pass->pixels.data(), pass->width, pass->height,
                                ZXing::ImageFormat::Lum, pass->width);
    const int factor = 1 << round;
    for (const ZXing::Result& r : ZXing::ReadBarcodes(view, hints)) {
      if (!r.isValid()) continue;
      FoundBarcode found{r.text(), ZXing::ToString(r.format())};
      found.left = found.top = std::numeric_limits<int>::max();
      found.right = found.bottom = std::numeric_limits<int>::min();
      for (const auto& corner : r.position()) {
        found.left = std::min(found.left, corner.x * factor);
        found.right = std::max(found.right, corner.x * factor);
        found.top = std::min(found.top, corner.y * factor);
        found.bottom = std::max(found.bottom, corner.y * factor);
      }
      out.push_back(std::move(found));
    }
    if (!out.empty() || round == 2 || std::max(pass->width, pass->height) < 1000) break;
    smaller = halved(*pass);
    pass = &smaller;
  }
  return out;
}

GreyPicture withoutBarcodes(const GreyPicture& picture, const std::vector<FoundBarcode>& codes) {
  GreyPicture out = picture;
  for (const FoundBarcode& code : codes) {
    // The quiet zone and a little more: a linear code's box spans only the rows it was read on.
    const int marginX = std::max(4, (code.right - code.left) / 12);
    const int marginY = std::max(4, (code.bottom - code.top) / 12);
    const int x0 = std::clamp(code.left - marginX, 0, out.width);
    const int x1 = std::clamp(code.right + marginX + 1, 0, out.width);
    const int y0 = std::clamp(code.top - marginY, 0, out.height);
    const int y1 = std::clamp(code.bottom + marginY + 1, 0, out.height);
    for (int y = y0; y < y1; ++y)
      std::fill_n(out.pixels.begin() + static_cast<std::ptrdiff_t>(y) * out.width + x0,
                  std::max(0, x1 - x0), std::uint8_t{255});
  }
  return out;
}

std::string textIn(const GreyPicture& picture) {
  if (picture.width <= 0 || picture.height <= 0) return {};
  Recognizer recognizer;
  return recognizer.read(picture);
}

base::Future<PictureReading> readPicture(std::string path, ReadRequest request) {
  return onReadingWorker<PictureReading>([path = std::move(path), request = std::move(request)] {
    PictureReading reading;
    const auto picture = loadGreyPicture(path);
    if (!picture) {
      reading.unreadable = true;
      return reading;
    }
    reading.scaled = picture->scaled;
    // Codes are looked for also when only the text is wanted: they are masked out of it.
    std::vector<FoundBarcode> codes;
    try {
      codes = barcodesIn(*picture, request.barcode ? request.formats : std::string());
    } catch (const std::exception&) {
      // A failing barcode reader leaves the barcode out; the text is still read.
    }
    if (request.barcode) {
      for (const FoundBarcode& b : codes) {
        std::string code = trimmedAscii(b.text);
        if (!code.empty()) {
          reading.barcode = std::move(code);
          break;
        }
      }
    }
    if (request.text) {
      try {
        std::string text = textIn(codes.empty() ? *picture : withoutBarcodes(*picture, codes));
        if (!text.empty()) reading.text = std::move(text);
      } catch (const std::exception&) {
      }
    }
    return reading;
  });
}

base::Future<std::vector<FoundBarcode>> findBarcodes(std::shared_ptr<const GreyPicture> picture,
                                                     std::string formats) {
  return onReadingWorker<std::vector<FoundBarcode>>(
      [picture = std::move(picture), formats = std::move(formats)] {
        return picture ? barcodesIn(*picture, formats) : std::vector<FoundBarcode>{};
      });
}

}  // namespace images
