// The legacy MRP import page ("/zoziv-import"): one tab per kind of export; paste or load the
// CSV, see its rows, and import them.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/core/widget.h"

namespace app {

// Keys: "zoziv-tabs", "zoziv-pick" (app bar), "zoziv-choose", "zoziv-file", "zoziv-text",
// "zoziv-rows", "zoziv-preview-<i>", "zoziv-message", "zoziv-import".
class ZozivImportScreen : public ui::StatefulWidget {
 public:
  explicit ZozivImportScreen(ui::Key key = {}) : StatefulWidget(std::move(key)) {}
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
