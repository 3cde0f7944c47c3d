// "/vin-history-config": the organization's paid vehicle history provider, its report link and
// key, and whether the vehicle forms offer the report. The key is write-only: the field starts
// empty and says when one is stored; left blank it keeps that key, "Remove key" drops it.
#pragma once

#include <memory>

#include "engine/core/widget.h"

namespace app {

class VinHistoryConfigScreen : public ui::StatefulWidget {
 public:
  explicit VinHistoryConfigScreen(ui::Key key = {}) : StatefulWidget(std::move(key)) {}
  std::shared_ptr<ui::StateBase> createState() const override;
};

// Keys: "vin-loading", "vin-save", "vin-enabled", "vin-provider", "vin-signup", "vin-template",
// "vin-key", "vin-remove-key", "vin-show-on-forms", "vin-prompt-on-add", "vin-save-settings".

}  // namespace app
