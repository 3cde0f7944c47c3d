// "Print labels" ("/material-handler/labels"): bin tabs for ticked active parts or drop-off labels
// for ticked storage locations, with or without the QR and the maker's barcode.
#pragma once

#include <memory>

#include "engine/core/widget.h"

namespace app {

class MaterialLabelPrintScreen : public ui::StatefulWidget {
 public:
  explicit MaterialLabelPrintScreen(ui::Key key = {}) : StatefulWidget(std::move(key)) {}
  std::shared_ptr<ui::StateBase> createState() const override;
};

// Keys: the chips "labels-qr" and "labels-mfg", the selector "labels-view", the search
// "labels-search", a row "labels-part-" + part id or "labels-location-" + location id, the
// print button "labels-print", the bar while printing "labels-printing".

}  // namespace app
