// Gathers the current organization's demand, stock, supplier facts, sales and product lines for
// the forecast engine, and keeps the product-line goals (plan_product_goals). Every read is
// scoped to the current organization, since a member of several sees all of them through the
// policies; without an organization the forecast is empty.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/services/plan/plan_forecast_engine.h"
#include "base/future.h"
#include "platform/supabase/rows.h"

namespace app {

class PlanForecastService {
 public:
  static PlanForecastService& instance();

  // Fails with the first failed read; nothing partial is returned.
  base::Future<PlanForecastBundle> compute();
  // No units deletes the year's goal; a negative goal is stored as 0. Nothing without an
  // organization.
  base::Future<void> saveProductGoal(std::int64_t bomId, std::optional<double> units, int year);

  // Ids per request of the "in" reads.
  static constexpr std::size_t kIdsPerRequest = 200;
  static constexpr std::int64_t kMaxParts = 800;

 private:
  PlanForecastService() = default;
  PlanForecastEngine engine_;
};

// The rows of `table` whose `key` is among `ids`, read kIdsPerRequest ids at a time, in order.
// `columns` must include "id", on which each slice is paged.
base::Future<supabase::Rows> planRowsByIds(const std::string& table, const std::string& columns,
                                           const std::string& key,
                                           const std::vector<std::int64_t>& ids);

}  // namespace app
