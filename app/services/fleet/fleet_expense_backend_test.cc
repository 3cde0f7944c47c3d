// Fleet expenses on the local backend: the reimbursement receipt of a personal payment filed in
// the same step as the expense, a failed expense that files no receipt, the receipt photo that
// opens through a signed link only, the meter reading, and the tie to a maintenance schedule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/services/finance/expense_receipt_service.h"
#include "app/services/fleet/fleet_backend_fixture.h"
#include "app/services/fleet/fleet_expense_service.h"
#include "app/services/fleet/fleet_maintenance_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "platform/http/http_client.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::wait;

// Adds one vehicle to the signed-in owner's organization and short ways to build an expense and
// read receipts back. The second organization supplies a vehicle that an expense must not be filed
// on.
class FleetExpenseTest : public testing::FleetBackendTest<testing::OwnerBackendTest> {
 protected:
  FleetExpenseTest()
      : FleetBackendTest(
            {.tag = "fleet-expenses", .organization = "Expense Co", .otherOrganization = true}) {}

  // The vehicle needs the organization the base SetUp makes, so nothing is inserted after a skip
  // or a fatal failure. It starts at 90000 miles, above the 84211 that input() reports, so a lower
  // reading can be told from one that was ignored.
  void SetUp() override {
    FleetBackendTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    vehicle_ = newVehicle(org_, 90000);
  }

  FleetExpenseService& expenses() { return FleetExpenseService::instance(); }
  // Parameters go in as text and are cast in the statement; the id comes back as text too and is
  // parsed to 64 bits.
  std::int64_t newVehicle(const std::string& org, std::int64_t mileage) {
    return std::stoll(
        value("insert into public.fleet_vehicles (organization_id, mileage) values ($1::uuid, "
              "$2::integer) returning id::text",
              {org, std::to_string(mileage)}));
  }
  // The merchant and the description carry spaces on purpose, to show where they are trimmed. In
  // the photo bytes, the space after the second escape ends it; without it the letter "a" would be
  // read as another hex digit.
  FleetExpenseInput input(const std::string& type, const std::string& payment, double amount) {
    return {.vehicleId = vehicle_,
            .expenseType = type,
            .amount = amount,
            .mileage = 84211,
            .paymentMethod = payment,
            .merchantName = " Fuel Stop ",
            .description = " diesel ",
            .receiptBytes = "\xff\xd8 a receipt photo"};
  }
  // Ordered by id, so back() is the receipt filed last.
  Json receipts() {
    return rows(
        "select * from public.expense_receipts where organization_id = $1::uuid order by id",
        {org_});
  }

  std::int64_t vehicle_ = 0;
};

// Each case differs in type, payment or amount: only fuel keeps its category and a toll becomes
// "other", 80 needs a manager and 260 the owner, and a company card files no receipt.
TEST_F(FleetExpenseTest, APersonalPaymentFilesItsReceiptWithTheExpense) {
  const struct {
    const char* type;
    const char* payment;
    double amount;
    const char* category;  // none: no receipt
    const char* tier;
  } cases[] = {
      {"fuel", "personal_reimbursement", 80, "fuel", "manager"},
      {"toll", "personal_reimbursement", 260, "other", "owner"},
      {"fuel", "company_card", 80, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.payment);
    // The cases share one organization, so each is measured against the number of receipts that
    // stood before it.
    const auto before = receipts().size();
    const auto row = wait(expenses().logExpense(input(c.type, c.payment, c.amount)));
    const Json stored = rows("select * from public.fleet_expenses where id = $1::bigint",
                             {std::to_string(row.id())})[0];
    EXPECT_EQ(stored["merchant_name"], "Fuel Stop");
    EXPECT_EQ(stored["description"], "diesel");
    EXPECT_EQ(stored["created_by"], ownerId_);
    EXPECT_EQ(stored["expense_date"], FleetMaintenanceService::localDate(base::DateTime::now()));
    // The path starts with the organization's folder, and the same path must be found on the
    // expense, the receipt and the receipt's image row.
    const std::string photo = stored["receipt_image_url"];
    EXPECT_TRUE(photo.starts_with(org_ + "/")) << photo;
    const Json all = receipts();
    // A null category marks the case that files nothing: the count stays and the expense points to
    // no receipt.
    if (!c.category) {
      EXPECT_EQ(all.size(), before);
      EXPECT_EQ(stored["expense_receipt_id"], nullptr);
      continue;
    }
    ASSERT_EQ(all.size(), before + 1);
    const Json& receipt = all.back();
    EXPECT_EQ(stored["expense_receipt_id"], receipt["id"]);
    EXPECT_EQ(receipt["category"], c.category);
    EXPECT_EQ(receipt["approval_tier"], c.tier);
    EXPECT_EQ(receipt["status"], "submitted");
    EXPECT_EQ(receipt["amount"], c.amount);
    // The receipt keeps the merchant as typed, spaces included, while the expense row above holds
    // it trimmed. The description is trimmed in both.
    EXPECT_EQ(receipt["merchant_name"], " Fuel Stop ");
    EXPECT_EQ(receipt["description"],
              "Fleet vehicle #" + std::to_string(vehicle_) + " \u00b7 diesel \u00b7 at 84211 mi");
    EXPECT_EQ(receipt["receipt_image_url"], photo);
    EXPECT_EQ(receipt["submitted_by"], ownerId_);
    // dump() turns the numeric id into the text that the bound parameter takes.
    EXPECT_EQ(value("select image_url from public.expense_receipt_images where receipt_id = "
                    "$1::bigint",
                    {receipt["id"].dump()}),
              photo);
  }
  // The reading is the vehicle's, lower or not.
  const Json car = rows(
      "select mileage, last_meter_recorded_at from public.fleet_vehicles where "
      "id = $1::bigint",
      {std::to_string(vehicle_)})[0];
  // The vehicle started at 90000, so 84211 shows that the reading replaced a higher one.
  EXPECT_EQ(car["mileage"], 84211);
  EXPECT_NE(car["last_meter_recorded_at"], nullptr);
  // Two of the three cases file a receipt, and only those send the event; the company card adds
  // none.
  EXPECT_EQ(value("select count(*)::text from public.analytics_events where organization_id = "
                  "$1::uuid and event_name = 'expense_submitted'",
                  {org_}),
            "2");
}

// Text of spaces alone counts as missing. The description then loses its middle part together with
// the separator, so no empty gap is left between vehicle and mileage.
TEST_F(FleetExpenseTest, BlankTextsAreStoredAsNullAndTheReceiptSaysOnlyWhere) {
  auto in = input("parking", "personal_reimbursement", 90);
  in.merchantName = "  ";
  in.description = " ";
  const auto row = wait(expenses().logExpense(in));
  EXPECT_EQ(row.description(), std::nullopt);
  EXPECT_EQ(rows("select merchant_name from public.fleet_expenses where id = $1::bigint",
                 {std::to_string(row.id())})[0]["merchant_name"],
            nullptr);
  EXPECT_EQ(receipts().back()["description"],
            "Fleet vehicle #" + std::to_string(vehicle_) + " \u00b7 at 84211 mi");
}

// The vehicle belongs to the other organization, so storing fails after the receipt's columns were
// already prepared. Both tables must stay empty, which shows that the two rows are written
// together or not at all.
TEST_F(FleetExpenseTest, AFailedExpenseFilesNoReceipt) {
  auto in = input("fuel", "personal_reimbursement", 80);
  in.vehicleId = newVehicle(otherOrg_, 5);
  EXPECT_THROW(wait(expenses().logExpense(in)), std::exception);
  EXPECT_TRUE(receipts().empty());
  EXPECT_EQ(value("select count(*)::text from public.fleet_expenses where organization_id = "
                  "$1::uuid",
                  {org_}),
            "0");
}

// A company card payment is enough here, since the photo is stored whatever the payment method.
TEST_F(FleetExpenseTest, TheReceiptPhotoOpensThroughASignedLinkOnly) {
  const auto row = wait(expenses().logExpense(input("fuel", "company_card", 80)));
  const auto stored = row.receiptImageUrl();
  ASSERT_TRUE(stored);
  http::HttpClient http;
  const auto open = [&](const std::string& url) { return wait(http.get(url)); };
  const auto publicLink =
      SupaLoom::client()->storage().from("expense-receipts").getPublicUrl(*stored);
  // The path is right but the bucket is private, so the public form of the link must not answer
  // 200.
  EXPECT_NE(open(publicLink).status, 200);
  const auto link = wait(ExpenseReceiptService::instance().receiptImageLink(stored));
  ASSERT_TRUE(link);
  const auto signedOpen = open(*link);
  EXPECT_EQ(signedOpen.status, 200);
  // Comparing the body shows that the link gives the very bytes uploaded, not just some page with
  // status 200.
  EXPECT_EQ(signedOpen.body, "\xff\xd8 a receipt photo");
  // A public link written before is signed by its path.
  const auto again = wait(ExpenseReceiptService::instance().receiptImageLink(publicLink));
  ASSERT_TRUE(again);
  EXPECT_EQ(open(*again).status, 200);
  EXPECT_EQ(wait(ExpenseReceiptService::instance().receiptImageLink(" ")), std::nullopt);
}

// Follows one vehicle through schedules serviced today, never serviced and serviced later than the
// expense, to pin down when an expense moves the next due point.
TEST_F(FleetExpenseTest, AnExpenseNewerThanTheLastServiceRollsItsSchedule) {
  auto& maintenance = FleetMaintenanceService::instance();
  // Performed today: the expense is tied to it but rolls nothing.
  const auto today = maintenance.assignCustom(vehicle_, 30, 5000, 80000, "Oil");
  const auto todayId = wait(today).id();
  sql("update public.fleet_maintenance_schedules set last_performed_at = now() where id = "
      "$1::bigint",
      {std::to_string(todayId)});
  // The expense is dated today and so is the last service. Only a later local day rolls a
  // schedule, so last_odometer must stay at the assigned 80000.
  auto in = input("service", "company_card", 120);
  in.maintenanceScheduleId = todayId;
  const auto tied = wait(expenses().logExpense(in));
  EXPECT_EQ(tied.maintenanceScheduleId(), todayId);
  EXPECT_EQ(rows("select last_odometer from public.fleet_maintenance_schedules where id = "
                 "$1::bigint",
                 {std::to_string(todayId)})[0]["last_odometer"],
            80000);

  // Never performed: the expense completes it at its odometer.
  const auto never = wait(maintenance.assignCustom(vehicle_, 30, 5000, 80000, "Tires")).id();
  // The same input is logged again with only the schedule changed, so the different result comes
  // from the schedule's missing last service.
  in.maintenanceScheduleId = never;
  wait(expenses().logExpense(in));
  Json schedule = rows("select * from public.fleet_maintenance_schedules where id = $1::bigint",
                       {std::to_string(never)})[0];
  // The next service counts from the expense's odometer: 84211 + 5000 = 89211, in place of the
  // 85000 set when it was assigned.
  EXPECT_EQ(schedule["last_odometer"], 84211);
  EXPECT_EQ(schedule["next_due_odometer"], 89211);

  // An older expense without a mileage: tied only. A newer one without: completed at 0.
  const auto older = std::stoll(
      value("insert into public.fleet_expenses (organization_id, fleet_vehicle_id, expense_date) "
            "values ($1::uuid, $2::bigint, date '2020-01-01') returning id::text",
            {org_, std::to_string(vehicle_)}));
  // Dated 2020, before the service just recorded, so the tie is stored but the odometer of that
  // service stays.
  wait(expenses().linkToSchedule(older, never));
  schedule = rows("select * from public.fleet_maintenance_schedules where id = $1::bigint",
                  {std::to_string(never)})[0];
  EXPECT_EQ(schedule["last_odometer"], 84211);
  EXPECT_EQ(rows("select maintenance_schedule_id from public.fleet_expenses where id = $1::bigint",
                 {std::to_string(older)})[0]["maintenance_schedule_id"],
            never);
  // Assigned at mile 1, the schedule is first due at 5001. Completing it with the mileage missing
  // counts from 0 and gives 5000, so the two cannot be confused.
  const auto fresh = wait(maintenance.assignCustom(vehicle_, std::nullopt, 5000, 1, "Wipers")).id();
  wait(expenses().linkToSchedule(older, fresh));
  EXPECT_EQ(rows("select next_due_odometer from public.fleet_maintenance_schedules where id = "
                 "$1::bigint",
                 {std::to_string(fresh)})[0]["next_due_odometer"],
            5000);

  // Latest expense date first, removed ones left out.
  sql("update public.fleet_expenses set deleted_at = now() where id = $1::bigint",
      {std::to_string(tied.id())});
  // Three expenses were tied to this vehicle and one is now removed. The one from 2020 comes last,
  // though it was inserted after the others.
  const auto listed = wait(expenses().listForVehicle(vehicle_));
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed.back().id(), older);
}

}  // namespace
}  // namespace app
