// The settings hub: a search over every setting above the catalog of settings tiles.
#pragma once

#include <memory>

#include "engine/core/widget.h"

namespace app {

class SettingsWidget : public ui::StatefulWidget {
 public:
  SettingsWidget() = default;
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
