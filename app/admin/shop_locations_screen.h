// The organization's shops and yards: the list with its primary and inactive marks, the editor
// dialog and archiving.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/services/identity/organization_location_service.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

// What the screen reads and writes; an empty member uses OrganizationLocationService.
struct ShopLocationsActions {
  std::function<base::Future<std::vector<OrganizationLocationsRow>>()> list;
  std::function<base::Future<OrganizationLocationsRow>(OrganizationLocationInput)> save;
  std::function<base::Future<void>(std::int64_t)> archive;
};

class ShopLocationsScreen : public ui::StatefulWidget {
 public:
  explicit ShopLocationsScreen(ShopLocationsActions actions = {}, ui::Key key = {});
  ShopLocationsActions actions;
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
