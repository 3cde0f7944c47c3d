// Photographing a part's label, sides and receipt one after another: what has been found so far,
// and the merged reading handed back on "Use".
#pragma once

#include <optional>
#include <string>

#include "app/models/scanned_label.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

class LabelScanScreen : public ui::StatefulWidget {
 public:
  explicit LabelScanScreen(std::string barcode) : barcode(std::move(barcode)) {}
  std::string barcode;  // the part's, when the caller knows it; may be empty
  std::shared_ptr<ui::StateBase> createState() const override;

  // Pushes the page; the merged reading on "Use", none when the user goes back.
  static base::Future<std::optional<ScannedLabel>> show(ui::BuildContext& context,
                                                        std::string barcode = {});
};

}  // namespace app
