// The shop's weekly buy list: every part open builds, jobs or quotes leave short, and every
// free-text build material still to pick, merged into one list with what is due before Monday.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "app/models/two_product_ops.h"
#include "app/services/inventory/inventory_availability_service.h"
#include "base/future.h"
#include "base/time.h"

namespace app {

class MakeBuyWeekService {
 public:
  static MakeBuyWeekService& instance();

  // Due lines first, then by label; empty without an organization. A failed availability or
  // material read fails the load.
  base::Future<std::vector<BuyWeekLine>> load();

  // The Monday after this week, as YYYY-MM-DD: a date text sorting before it or equal is due.
  static std::string cutoffFor(const base::DateTime& today);
  // "Builds + Jobs + Quotes", as far as each has demand.
  static std::string _why(const InventoryAvailabilityLine& line);

  // Parts of the build orders and jobs due by the cutoff; never fails (what was read so far).
  base::Future<std::set<std::int64_t>> _partIdsDueThisWeek(std::string organizationId,
                                                           std::string cutoff);
  base::Future<std::vector<BuyNeed>> _unlabeledBuildMaterials(std::string organizationId,
                                                              std::string cutoff);

 private:
  MakeBuyWeekService() = default;
};

}  // namespace app
