// The editor of a new good / better / best estimate ("/create-tiered-estimate"): three tiers of
// lines for one client, their names, notes for the customer and a valid-until date, created in one
// step, after which the estimate's detail takes its place.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/models/service_item.h"
#include "app/services/estimates/tiered_estimate_service.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

// What the editor reads and writes: the app's own services unless a test set others.
struct TieredEstimateServices {
  std::function<base::Future<std::vector<ServiceItem>>()> pricebook;
  // The new estimate's id; the arguments as TieredEstimateService.createTieredEstimate takes them.
  std::function<base::Future<std::int64_t>(
      std::int64_t clientId, std::optional<std::int64_t> jobId, std::optional<std::string> notes,
      std::map<std::string, std::string> names, std::map<EstimateTier, TierItems> lines,
      std::optional<base::DateTime> validUntil)>
      create;

  static TieredEstimateServices app();
  static TieredEstimateServices current();
  static void setForTesting(std::optional<TieredEstimateServices> services);
};

// The window width from which the three tiers stand side by side.
inline constexpr double kTieredWideWidth = 900;

// "Until 3/7".
std::string tieredValidUntilLabel(const base::DateTime& day);

class TieredEstimateScreen : public ui::StatefulWidget {
 public:
  // A job id below 1 counts as none.
  explicit TieredEstimateScreen(std::int64_t clientId = 0,
                                std::optional<std::int64_t> jobId = std::nullopt,
                                ui::Key key = {});
  std::int64_t clientId;
  std::optional<std::int64_t> jobId;
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
