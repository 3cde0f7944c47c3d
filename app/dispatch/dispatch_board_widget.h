// The dispatch board: one day of jobs as a list by technician, a day or week timeline, the
// capacity calendar or, on wide windows, a compact list beside the job map. Its own page at
// "/dispatch", or the Jobs page's dispatch tab.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "app/dispatch/capacity_setup_screen.h"
#include "app/services/identity/organization_location_service.h"
#include "app/services/location/location_tracking_service.h"
#include "base/future.h"
#include "base/time.h"
#include "engine/core/element.h"

namespace app {

class SchedulingService;

inline constexpr double kDispatchWideWidth = 991;

struct DispatchBoardProps {
  ui::Key key;
  bool embedded = false;
  // Where the board reads; the app's own when empty or null.
  CapacityContext context;
  SchedulingService* scheduling = nullptr;
  std::function<base::Future<std::vector<TechLocationPin>>()> loadTechPins;
  std::function<base::Future<std::vector<OrganizationLocationsRow>>()> loadShopLocations;
  std::function<base::DateTime()> now;
};

class DispatchBoardWidget : public ui::StatefulWidget {
 public:
  explicit DispatchBoardWidget(DispatchBoardProps p = {})
      : ui::StatefulWidget(p.key), props(std::move(p)) {}
  DispatchBoardProps props;
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
