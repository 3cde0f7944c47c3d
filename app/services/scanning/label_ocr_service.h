// Photos of part labels, tyre stickers and receipts read into a ScannedLabel: the first barcode
// and all the text, through platform/images on its reading worker.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/models/scanned_label.h"
#include "base/future.h"

namespace app {

class LabelOcrService {
 public:
  static LabelOcrService& instance();

  // The barcode first, then the text; pages 1. Never fails: what cannot be read is left empty.
  base::Future<ScannedLabel> readFile(std::string path);
  // One photo (a still of a camera where one exists, else from the file chooser; at most 2560
  // pixels wide, quality 95) read by readFile, its file removed after; none when the user
  // cancels. Errors of the picker reach the caller.
  base::Future<std::optional<ScannedLabel>> capture();

  // Tests answer here in place of the photo; unset, capture takes one.
  using CaptureStandIn = std::function<base::Future<std::optional<ScannedLabel>>()>;
  static CaptureStandIn& captureStandInForTesting();
};

}  // namespace app
