// Reading pictures: barcodes by zxing-cpp, text by Tesseract (English), on a worker thread of
// their own so the main loop never waits on them.
//
//   images::PictureReading r = co_await images::readPicture(path);
//   if (r.barcode) ...;  // the first barcode whose text is not blank, trimmed
//   if (r.text) ...;     // everything recognised, trimmed; lines end with "\n"
//
// A picture that cannot be read reads as nothing; a reader that fails leaves its part empty. A
// picture larger than kReadMaxSide on a side is scaled into it first; one of another format than
// JPEG past kWholeDecodeMaxPixels is not read. The blocking forms below
// are for code that already runs on a worker (and for benchmarks).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/future.h"
#include "base/run_loop.h"
#include "platform/background/background_work.h"
#include "platform/images/image_fit.h"

namespace images {

inline constexpr int kReadMaxSide = 4096;

// 8-bit luminance, row after row, no padding.
struct GreyPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
  bool scaled = false;  // it was larger than asked and scaled down
};

// Decodes the file (any format gdk-pixbuf reads), turned upright by its EXIF orientation, scaled
// to fit maxSide × maxSide, transparency laid on white. None when it cannot be read or decoded.
std::optional<GreyPicture> loadGreyPicture(const std::string& path, int maxSide = kReadMaxSide);

struct FoundBarcode {
  std::string text;    // as decoded (UTF-8)
  std::string format;  // zxing-cpp's name: "QRCode", "EAN-13", "Code128", ...
  // Where it lies in the picture, in its pixels: the box around the corners found.
  int left = 0, top = 0, right = 0, bottom = 0;
};

// The barcodes in the picture in the order found. formats: zxing-cpp's names separated by "|",
// "," or blanks ("QRCode|EAN-13"); empty reads every format. Throws std::invalid_argument for an
// unknown format name.
std::vector<FoundBarcode> barcodesIn(const GreyPicture& picture, const std::string& formats = {});

// The picture with those barcodes' boxes painted white (and a margin around them): bars read as
// noise to Tesseract, which then loses the lines printed beside them.
GreyPicture withoutBarcodes(const GreyPicture& picture, const std::vector<FoundBarcode>& codes);

// Tesseract's text of the picture, trimmed; empty when nothing was recognised. The recognizer is
// made for the call and released in every outcome. Throws std::runtime_error when it cannot start
// (no English data).
std::string textIn(const GreyPicture& picture);

struct ReadRequest {
  bool barcode = true;
  bool text = true;
  std::string formats;  // as barcodesIn takes them
};

struct PictureReading {
  std::optional<std::string> barcode;
  std::optional<std::string> text;
  bool unreadable = false;  // the file could not be decoded
  bool scaled = false;
};

// On the reading worker: decodes once, then the barcode, then the text (of the picture without
// the barcodes found).
base::Future<PictureReading> readPicture(std::string path, ReadRequest request = {});

// The barcodes of a picture already decoded (a camera frame), on the reading worker.
base::Future<std::vector<FoundBarcode>> findBarcodes(std::shared_ptr<const GreyPicture> picture,
                                                     std::string formats = {});

namespace detail {
background::SerialWorker& readingWorker();
}

// Runs work on the reading worker (one job at a time, in order) and completes on the main loop
// with its value or its exception.
template <typename T>
base::Future<T> onReadingWorker(std::function<T()> work) {
  return background::runOn<T>(detail::readingWorker(), std::move(work));
}

}  // namespace images
