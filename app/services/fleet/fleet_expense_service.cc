/*
 * Stores a vehicle's expense and carries its effects on to the receipt, the meter and the
 * maintenance schedule. logExpense uploads the photo first, because both rows hold its path, then
 * hands expense and optional receipt to the backend in one call. The usage event, the meter
 * reading and the schedule follow only once that call has succeeded. linkToSchedule is the shared
 * last step, for a new expense or one stored earlier, and lets the date rule decide whether the
 * service is completed. Dates are compared as local calendar days, not as moments.
 */
#include "app/services/fleet/fleet_expense_service.h"

#include <stdexcept>
#include <tuple>
#include <utility>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/clients/backend_values.h"
#include "app/services/finance/expense_receipt_service.h"
#include "app/services/fleet/fleet_maintenance_service.h"
#include "app/services/fleet/fleet_vehicle_service.h"
#include "app/services/identity/auth_service.h"
#include "app/services/sync/sync_context.h"
#include "app/utils/text_format.h"
#include "base/secure_random.h"

namespace app {
namespace {

constexpr const char* kExpenses = "fleet_expenses";

// A tuple compares year, then month, then day, so (2024, 12, 31) is before (2025, 1, 1), and two
// times on the same local day are equal.
std::tuple<int, int, int> localDay(const base::DateTime& moment) {
  const auto local = moment.toLocal();
  return {local.year(), local.month(), local.day()};
}

// Gives none when no row has the id, which linkToSchedule takes as nothing to do.
base::Future<std::optional<base::Json>> readOne(const char* table, std::int64_t id) {
  auto query = SupaLoom::client()->from(table);
  query.select("*").eq("id", id).limit(1);
  co_return co_await query.maybeSingle();
}

}  // namespace

FleetExpenseService& FleetExpenseService::instance() {
  // Created on first use and never destroyed, so it stays usable while other static objects are
  // torn down at exit.
  static auto* service = new FleetExpenseService();
  return *service;
}

// With vehicle 7, notes " diesel " and 84211 miles this gives "Fleet vehicle #7 · diesel · at
// 84211 mi"; blank notes drop out with their separator.
std::string FleetExpenseService::receiptDescription(std::int64_t vehicleId,
                                                    const std::string& description,
                                                    std::int64_t mileage) {
  std::string text = "Fleet vehicle #" + std::to_string(vehicleId);
  if (const auto notes = trimmedText(description); !notes.empty()) text += " \u00b7 " + notes;
  return text + " \u00b7 at " + std::to_string(mileage) + " mi";
}

base::Future<FleetExpensesRow> FleetExpenseService::logExpense(FleetExpenseInput in) {
  const std::string organization = co_await FleetVehicleService::_requireOrgId();
  auto& receipts = ExpenseReceiptService::instance();
  const std::string photo =
      co_await receipts.uploadReceiptImage(std::move(in.receiptBytes), "receipt.jpg", organization);
  if (photo.empty()) throw std::runtime_error(kReceiptRequired);

  // Stays a null value unless the payment was personal. That null is what the backend gets as
  // p_receipt, and it also decides below whether anything follows a receipt.
  base::Json receipt;
  if (in.paymentMethod == "personal_reimbursement")
    receipt = co_await receipts.looseReceipt(
        in.expenseType == "fuel" ? "fuel" : "other",
        receiptDescription(in.vehicleId, in.description, in.mileage), base::DateTime::now(),
        in.merchantName, Money::fromDouble(in.amount), photo);
  // Taken once, so that created_at and updated_at of the new row are equal.
  const std::string now = nowUtcIso();
  base::Json expense = {
      {"expense_id", base::uuidV4()},
      {"organization_id", organization},
      {"fleet_vehicle_id", in.vehicleId},
      {"expense_type", in.expenseType},
      {"amount", in.amount},
      {"mileage", in.mileage},
      {"engine_hours", numberOrNull(in.engineHours)},
      {"payment_method", in.paymentMethod},
      {"merchant_name", textOrNull(in.merchantName)},
      {"description", textOrNull(in.description)},
      {"gallons", numberOrNull(in.gallons)},
      {"price_per_gallon", numberOrNull(in.pricePerGallon)},
      {"receipt_image_url", photo},
      {"maintenance_schedule_id", numberOrNull(in.maintenanceScheduleId)},
      {"expense_date", FleetMaintenanceService::localDate(base::DateTime::now())},
      {"created_at", now},
      {"updated_at", now},
  };
  // One call stores both rows, so a refused expense leaves no receipt behind. The receipt is
  // copied into the arguments, not moved, because afterReceiptFiled still needs it.
  const base::Json stored = co_await SupaLoom::client()->rpc(
      "log_fleet_expense", {{"p_expense", std::move(expense)}, {"p_receipt", receipt}});
  FleetExpensesRow row(stored);
  if (!receipt.is_null()) co_await receipts.afterReceiptFiled(receipt);

  // Recorded before the schedule is completed, since completeService compares its odometer with
  // the vehicle's mileage at that time.
  co_await FleetVehicleService::instance().recordMeterReading(in.vehicleId, in.mileage,
                                                              in.engineHours);
  // The schedule's id was already stored with the expense, so only the date check and the
  // completion are left to do.
  if (in.maintenanceScheduleId)
    co_await linkToSchedule(row.id(), *in.maintenanceScheduleId, /*alreadyStored=*/true);
  co_return row;
}

base::Future<std::vector<FleetExpensesRow>> FleetExpenseService::listForVehicle(
    std::int64_t vehicleId) {
  auto query = SupaLoom::client()->from(kExpenses);
  query.select("*")
      .eq("fleet_vehicle_id", vehicleId)
      .order("expense_date")
      .order("created_at")
      .order("id");
  const auto rows = co_await query.listAll();
  std::vector<FleetExpensesRow> out;
  // Removed rows are dropped here rather than in the query, and the rest keep the order the
  // backend gave.
  for (const auto& row : rows) {
    FleetExpensesRow expense(row);
    if (!expense.deletedAt()) out.push_back(std::move(expense));
  }
  co_return out;
}

// Ties the expense first and then reads it back, so the tie stands even when the date rule leaves
// the schedule alone. A missing expense or schedule ends the work quietly.
base::Future<void> FleetExpenseService::linkToSchedule(std::int64_t expenseId,
                                                       std::int64_t scheduleId,
                                                       bool alreadyStored) {
  if (!alreadyStored) {
    auto update = SupaLoom::client()->from(kExpenses);
    update.update({{"maintenance_schedule_id", scheduleId}, {"updated_at", nowUtcIso()}})
        .eq("id", expenseId);
    co_await update.execute();
  }
  const auto expenseRow = co_await readOne(kExpenses, expenseId);
  if (!expenseRow) co_return;
  const auto scheduleRow = co_await readOne("fleet_maintenance_schedules", scheduleId);
  if (!scheduleRow) co_return;
  const FleetExpensesRow expense(*expenseRow);
  const FleetMaintenanceSchedulesRow schedule(*scheduleRow);
  // An undated expense counts as spent now.
  const base::DateTime spent =
      expense.getField<base::DateTime>("expense_date").value_or(base::DateTime::now());
  if (!expenseRollsSchedule(spent, schedule.lastPerformedAt())) co_return;
  // Without a mileage the service is completed at 0, so an interval of 5000 makes the next one due
  // at 5000. The expense's own date becomes the service date.
  co_await FleetMaintenanceService::instance().completeService(expense.mileage().value_or(0),
                                                               scheduleId, spent);
}

std::optional<FleetExpensesRow> latestExpenseForSchedule(
    const std::vector<FleetExpensesRow>& expenses, std::int64_t scheduleId) {
  std::optional<FleetExpensesRow> pick;
  for (const auto& expense : expenses) {
    if (expense.maintenanceScheduleId() != scheduleId || expense.deletedAt()) continue;
    // The first match is taken even if undated, so that there is a result when no tied expense has
    // a date; any dated one later in the list replaces it.
    if (!pick) {
      pick = expense;
      continue;
    }
    const auto date = expense.expenseDate(), picked = pick->expenseDate();
    // Strictly later, so of two expenses on the same day the one already picked stays.
    if (date && (!picked || localDay(*date) > localDay(*picked))) pick = expense;
  }
  return pick;
}

bool expenseRollsSchedule(const base::DateTime& expenseDate,
                          const std::optional<base::DateTime>& lastPerformedAt) {
  if (!lastPerformedAt) return true;
  // An expense on the day of the last service does not count as another one: after a service on
  // May 3, one of May 3 gives false and one of May 4 true.
  return localDay(expenseDate) > localDay(*lastPerformedAt);
}

}  // namespace app
