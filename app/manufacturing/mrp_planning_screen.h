// Material planning ("/mrp-planning"): what open builds still need bought, what is on order, a
// what-if for building N of one assembly, and one purchase request from every shortage.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/models/assembly_bom.h"
#include "app/services/planning/mrp_planning_service.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

// The build quantity as typed, trimmed: 0 for text that is no finite number ("1e999", "abc").
double mrpBuildQuantity(const std::string& text);

// The reads and the request behind the screen; each empty one reaches the planning services.
struct MrpPlanningSources {
  std::function<base::Future<std::vector<MrpRequirementLine>>()> requirements;
  std::function<base::Future<std::vector<PartsOnOrderLine>>()> onOrder;
  std::function<base::Future<std::vector<AssemblyBom>>()> boms;
  std::function<base::Future<std::vector<MrpRequirementLine>>(std::int64_t, double)> whatIf;
  std::function<base::Future<std::optional<std::int64_t>>()> request;
};

// Keys: "mrp-refresh", "mrp-loading", "mrp-retry", "mrp-generate", "mrp-tab-<0..2>",
// "mrp-line-<part id>", "mrp-po-<i>", "mrp-bom", "mrp-qty", "mrp-run", "mrp-whatif-<part id>",
// "mrp-whatif-retry".
class MrpPlanningScreen : public ui::StatefulWidget {
 public:
  explicit MrpPlanningScreen(MrpPlanningSources sources = {}, ui::Key key = {})
      : StatefulWidget(std::move(key)), sources(std::move(sources)) {}
  std::shared_ptr<ui::StateBase> createState() const override;

  MrpPlanningSources sources;
};

}  // namespace app
