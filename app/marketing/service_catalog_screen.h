// The services the company sells, how many clients take each, the ones found in existing work
// to add, and a way into a campaign for a service not everyone has.
#pragma once

#include <memory>

#include "engine/core/widget.h"

namespace app {

class ServiceCatalogScreen : public ui::StatefulWidget {
 public:
  explicit ServiceCatalogScreen(ui::Key key = {});
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
