// The running costs of the fleet's vehicles: logging an expense with its receipt photo and
// odometer, the reimbursement receipt of a personal payment, and the tie to a maintenance
// schedule, which an expense newer than the schedule's last service rolls forward.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/database/tables/all_tables.h"
#include "base/future.h"
#include "base/time.h"

namespace app {

struct FleetExpenseInput {
  std::int64_t vehicleId = 0;
  std::string expenseType = "other";
  double amount = 0;
  std::int64_t mileage = 0;
  std::optional<double> engineHours;
  std::string paymentMethod = "company_card";
  std::string merchantName, description;
  std::optional<double> gallons, pricePerGallon;
  std::optional<std::int64_t> maintenanceScheduleId;
  std::string receiptBytes;
};

class FleetExpenseService {
 public:
  static FleetExpenseService& instance();

  static constexpr const char* kReceiptRequired = "Receipt photo is required.";

  // Uploads the photo, then stores the expense and, for a personal payment, its reimbursement
  // receipt together; records the reading and links the schedule. Gives the stored row.
  base::Future<FleetExpensesRow> logExpense(FleetExpenseInput input);
  // Latest expense date first (undated last), then newest; without removed ones.
  base::Future<std::vector<FleetExpensesRow>> listForVehicle(std::int64_t vehicleId);
  base::Future<void> linkToSchedule(std::int64_t expenseId, std::int64_t scheduleId,
                                    bool alreadyStored = false);

  // The text of a reimbursement receipt for the expense.
  static std::string receiptDescription(std::int64_t vehicleId, const std::string& description,
                                        std::int64_t mileage);

 private:
  FleetExpenseService() = default;
};

// Of the expenses tied to the schedule and not removed, the one spent last; the earlier in the
// list wins a tie, and an undated one never replaces a pick.
std::optional<FleetExpensesRow> latestExpenseForSchedule(
    const std::vector<FleetExpensesRow>& expenses, std::int64_t scheduleId);
// Whether an expense on that date counts as the schedule's next service: its local day is after
// the day of the last service, or there was none.
bool expenseRollsSchedule(const base::DateTime& expenseDate,
                          const std::optional<base::DateTime>& lastPerformedAt);

}  // namespace app
