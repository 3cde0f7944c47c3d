// The estimates of the organization or of one client, newest first, with the way to a new
// estimate (single or good / better / best), to an estimate's detail and to a draft copy.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/sqlite/queries/read.h"
#include "app/backend/supabase/database/tables/estimates.h"
#include "base/future.h"
#include "base/time.h"
#include "engine/core/element.h"

namespace app {

// What the list reads and does, the app's own by default; a test may replace a member.
struct EstimateListServices {
  std::function<base::Future<std::vector<EstimatesRow>>()> allEstimates;
  std::function<base::Future<std::vector<EstimatesRow>>(std::int64_t clientId)> clientEstimates;
  std::function<base::Future<EstimatesRow>(std::int64_t estimateId)> duplicate;
  std::function<base::Future<std::optional<GetClientsRow>>(ui::BuildContext&)> pickClient;
  // Whether the user may write estimates.
  std::function<bool()> canEdit;

  static EstimateListServices app();
  static EstimateListServices current();
  static void setForTesting(std::optional<EstimateListServices> services);
};

// The card's second line: the status, then the validity date with " · expired" once the last
// second of that local day has passed.
std::string estimateListSubtitle(const EstimatesRow& estimate, base::DateTime now);

class EstimateListWidget : public ui::StatefulWidget {
 public:
  EstimateListWidget(std::optional<std::int64_t> clientId, std::optional<std::string> clientName,
                     ui::Key key = {});
  std::optional<std::int64_t> clientId;
  std::optional<std::string> clientName;
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
