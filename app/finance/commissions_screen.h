// Commissions ("/commissions"): the month's payout run (what each technician has pending,
// approved and paid, and the bulk moves between them) and the commission plans.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/services/commissions/commission_service.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

struct CommissionTechnician {
  std::optional<std::string> userId;  // the backend user commission entries name
  std::string fullName;
};

// What the screen reads and writes: the commission and scheduling services unless a test set
// others.
struct CommissionsScreenServices {
  std::function<base::Future<std::vector<CommissionPlan>>()> listPlans;
  std::function<base::Future<std::vector<CommissionEntry>>(base::DateTime month)> listEntries;
  std::function<base::Future<std::vector<CommissionTechnician>>()> activeTechnicians;
  std::function<base::Future<std::optional<std::int64_t>>(std::optional<std::int64_t> id,
                                                          std::string name, CommissionBasis basis,
                                                          double rate, bool isActive)>
      upsertPlan;
  std::function<base::Future<void>(std::int64_t id)> deletePlan;
  std::function<base::Future<void>(std::string userId, CommissionPlan plan, std::int64_t basisCents,
                                   base::DateTime month)>
      addEntry;
  std::function<base::Future<void>(base::DateTime month, std::string from, std::string to)>
      setStatusForPeriod;

  static CommissionsScreenServices app();
  static CommissionsScreenServices current();
  static void setForTesting(std::optional<CommissionsScreenServices> services);
};

// "$12.50".
std::string commissionMoney(std::int64_t cents);
// "March 2026".
std::string commissionMonthLabel(base::DateTime month);
// A rate as the editor shows it: the shortest text that reads back the same, "8.0" when whole.
std::string commissionRateFieldText(double rate);

class CommissionsScreen : public ui::StatefulWidget {
 public:
  explicit CommissionsScreen(ui::Key key = {});
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
