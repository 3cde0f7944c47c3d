// The fleet expense dialog against the local backend: how it starts from each entry, the
// schedule choice and the type, what a fuel-up stores, the checks before anything is sent, and a
// failed save that keeps the dialog and its inputs.
#include "app/maintenance/fleet_expense_dialog.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/maintenance/fleet_screens_fixture.h"
#include "app/services/fleet/fleet_maintenance_service.h"
#include "engine/core/asking_state.h"

namespace app {
namespace {

using namespace ui;
using base::Json;
using supabase::testing::wait;
using testing::keyed;

// Gives each test a vehicle with known readings and a picker that returns photo_ without a camera.
// open() shows the dialog through a page with a button and puts its answer in result_; expenses()
// then reads what really reached the table.
class FleetExpenseDialogTest : public testing::FleetScreensTest {
 protected:
  FleetExpenseDialogTest() : FleetScreensTest("fleet-expense-dialog") {}

  void SetUp() override {
    FleetScreensTest::SetUp();
    // A skip or fatal failure in the base ends only that function, so it has to be checked here
    // before the database is used.
    if (IsSkipped() || HasFatalFailure()) return;
    // Both readings are expected in the dialog's fields later: 84211 as it is, 1200.0 with one
    // decimal.
    vehicle_ = vehicle({{"mileage", 84211}, {"engine_hours", 1200.0}});
    fleetReceiptPickerForTesting() = [this]() -> base::Future<std::optional<std::string>> {
      ++picks_;
      co_return photo_;
    };
  }
  void TearDown() override {
    // The picker outlives the test and its lambda holds `this`, so it must be emptied before the
    // fixture goes.
    fleetReceiptPickerForTesting() = nullptr;
    FleetScreensTest::TearDown();
  }

  // An `initial` of 0 stands for the schedule created here, whose id the caller cannot know
  // beforehand. It needs withSchedules, since oil_ is otherwise not set by this call.
  void open(WidgetTester& t, bool withSchedules, std::optional<std::int64_t> initial) {
    std::vector<FleetMaintenanceSchedulesRow> schedules;
    if (withSchedules) {
      oil_ = schedule(vehicle_, "Oil & filter");
      schedules = wait(FleetMaintenanceService::instance().listSchedulesForVehicle(vehicle_));
    }
    const FleetVehiclesRow row = loaded(vehicle_);
    // Has to follow the creation above: 0 becomes oil_, while 999999 or none is passed on
    // unchanged.
    const auto id = initial && *initial == 0 ? std::optional<std::int64_t>(oil_) : initial;
    pumpOpener(t, [this, schedules, row, id](BuildContext& c) {
      return testing::onPage<bool>(showFleetExpenseDialog(testing::pageOf(c), schedules, row, id),
                          [this](bool saved) { result_ = saved; });
    });
    t.pumpUntil([&] { return t.exists(keyed("fleet-expense-save")); }, "the dialog");
  }
  // Looks inside the given field only, so the same words elsewhere in the dialog do not count.
  bool shows(WidgetTester& t, const char* field, const std::string& text) {
    return t.exists(find::descendant(keyed(field), find::text(text)));
  }
  void choose(WidgetTester& t, const char* field, const std::string& item) {
    t.tap(keyed(field));
    t.pumpAndSettle();
    // The menu lies over the field, which keeps every item for its width.
    t.tap(find::text(item).last());
    t.pumpAndSettle();
  }
  // For the rows in the scrolling content, which may lie out of view; the pump lays out the new
  // scroll position before the tap. Save sits among the dialog's actions and is tapped directly.
  void tapShown(WidgetTester& t, const char* key) {
    t.ensureVisible(keyed(key));
    t.pump();
    t.tap(keyed(key));
  }
  // Read straight from the table and limited to this test's vehicle, so rows of other vehicles do
  // not disturb the counts.
  Json expenses() {
    return rows("select * from public.fleet_expenses where fleet_vehicle_id = $1::bigint",
                {std::to_string(vehicle_)});
  }

  std::int64_t vehicle_ = 0, oil_ = 0;
  // What the next pick returns; resetting it makes that pick a cancelled one.
  std::optional<std::string> photo_ = std::string("\xff\xd8 a receipt photo");
  // Counts cancelled picks too, which leave no other trace in the dialog.
  int picks_ = 0;
  // Empty until the dialog has closed with an answer, so having no value means it is still
  // waiting.
  std::optional<bool> result_;
};

TEST_F(FleetExpenseDialogTest, StartsFromWhereItWasOpened) {
  const struct {
    const char* name;
    bool schedules;
    std::optional<std::int64_t> initial;  // 0: the schedule made for the case
    const char* type;
    std::optional<std::string> schedule;  // none: no schedule drop-down
  } cases[] = {
      {"log expense", true, std::nullopt, "Fuel", "None"},
      {"connect expense", true, 0, "Maintenance", "Oil & filter"},
      {"an unknown schedule", true, 999999, "Maintenance", "None"},
      {"no schedules", false, std::nullopt, "Fuel", std::nullopt},
  };
  // The cases share one vehicle, and each one with schedules adds another "Oil & filter" to it.
  // The dialog is opened with the newest id, but the text shown cannot tell them apart.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WidgetTester t;
    open(t, c.schedules, c.initial);
    EXPECT_TRUE(shows(t, "fleet-expense-type", c.type));
    EXPECT_EQ(t.exists(keyed("fleet-expense-schedule")), c.schedule.has_value());
    if (c.schedule) EXPECT_TRUE(shows(t, "fleet-expense-schedule", *c.schedule));
    EXPECT_EQ(fieldText(t, "fleet-expense-mileage"), "84211");
    EXPECT_EQ(fieldText(t, "fleet-expense-hours"), "1200.0");
    // The gallons row goes with Fuel, so it must be missing in the two Maintenance cases.
    EXPECT_EQ(t.exists(keyed("fleet-expense-gallons")), std::string(c.type) == "Fuel");
  }
}

TEST_F(FleetExpenseDialogTest, ASchedulePickedOnFuelMakesItMaintenanceButKeepsAToll) {
  {
    WidgetTester t;
    open(t, true, std::nullopt);
    choose(t, "fleet-expense-schedule", "Oil & filter");
    EXPECT_TRUE(shows(t, "fleet-expense-type", "Maintenance"));
  }
  {
    // A second tester opens the dialog afresh, so the type is Fuel again before Toll is picked.
    WidgetTester t;
    open(t, true, std::nullopt);
    choose(t, "fleet-expense-type", "Toll");
    choose(t, "fleet-expense-schedule", "Oil & filter");
    EXPECT_TRUE(shows(t, "fleet-expense-type", "Toll"));
  }
}

// 50 for 12.5 gallons must be stored as 4.0 per gallon. The mileage is not typed, so the 84211 in
// the row shows that the prefilled reading is sent.
TEST_F(FleetExpenseDialogTest, AFuelUpStoresItsPricePerGallonAndReceipt) {
  WidgetTester t;
  open(t, false, std::nullopt);
  t.enterText(keyed("fleet-expense-amount"), "50");
  t.enterText(keyed("fleet-expense-gallons"), "12.5");
  t.enterText(keyed("fleet-expense-merchant"), "Fuel Stop");
  tapShown(t, "fleet-expense-receipt");
  // The pick runs as a coroutine, so the changed label is the sign that the photo is in the state
  // and Save will not be refused.
  t.pumpUntil([&] { return t.exists(find::text("Receipt photo attached")); }, "the photo");
  tapShown(t, "fleet-expense-pay-personal_reimbursement");
  t.pump();
  t.tap(keyed("fleet-expense-save"));
  // The result arrives after the service call has finished, so the row can be queried straight
  // away.
  t.pumpUntil([&] { return result_.has_value(); }, "the save");
  EXPECT_TRUE(*result_);
  const Json rows = expenses();
  // Stops the test here when no row was stored, as the checks below index the first one.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["expense_type"], "fuel");
  EXPECT_EQ(rows[0]["amount"], 50.0);
  EXPECT_EQ(rows[0]["gallons"], 12.5);
  EXPECT_EQ(rows[0]["price_per_gallon"], 4.0);
  EXPECT_EQ(rows[0]["mileage"], 84211);
  EXPECT_EQ(rows[0]["payment_method"], "personal_reimbursement");
  EXPECT_EQ(rows[0]["merchant_name"], "Fuel Stop");
  EXPECT_FALSE(rows[0]["receipt_image_url"].is_null());
}

TEST_F(FleetExpenseDialogTest, GallonsLeftInTheHiddenFieldAreNotSentForOtherTypes) {
  WidgetTester t;
  open(t, false, std::nullopt);
  t.enterText(keyed("fleet-expense-amount"), "30");
  t.enterText(keyed("fleet-expense-gallons"), "10");
  // Picked after the gallons are typed: the field disappears but its controller still holds "10".
  // Without the type check in saveExpense the row would get 10 gallons at 3 each.
  choose(t, "fleet-expense-type", "Parking");
  tapShown(t, "fleet-expense-receipt");
  t.pumpUntil([&] { return t.exists(find::text("Receipt photo attached")); }, "the photo");
  t.tap(keyed("fleet-expense-save"));
  t.pumpUntil([&] { return result_.has_value(); }, "the save");
  const Json rows = expenses();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["expense_type"], "parking");
  EXPECT_TRUE(rows[0]["gallons"].is_null());
  EXPECT_TRUE(rows[0]["price_per_gallon"].is_null());
}

// An amount or mileage the expense cannot hold is said under its field, the dialog open.
TEST_F(FleetExpenseDialogTest, NothingIsSentUntilAmountMileageAndPhotoAreThere) {
  // Each case is stopped by the first thing that is wrong. An amount of "0" is valid, so those
  // cases get as far as the mileage, where "1,000" fails for its comma; the last has both numbers
  // right and lacks just the photo.
  const struct {
    const char* amount;
    const char* mileage;
    bool photo;
    const char* field;  // none: the message is a snack bar
    const char* message;
  } cases[] = {
      {"abc", "100", true, "fleet-expense-amount", "Enter a valid amount."},
      {"-1", "100", true, "fleet-expense-amount", "Enter a valid amount."},
      {"", "", false, "fleet-expense-amount", "Enter a valid amount."},
      {"0", "", false, "fleet-expense-mileage", "Mileage is required."},
      {"0", "1,000", true, "fleet-expense-mileage", "Mileage is required."},
      {"12", "100", false, nullptr, "Receipt photo is required."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.amount) + "/" + c.mileage);
    // The fixture is shared by all cases, so an answer left from an earlier one would spoil the
    // check at the end of the loop.
    result_.reset();
    WidgetTester t;
    open(t, false, std::nullopt);
    t.enterText(keyed("fleet-expense-amount"), c.amount);
    // Replaces the prefilled 84211; the empty string clears it, which is how the mileage comes to
    // be missing.
    t.enterText(keyed("fleet-expense-mileage"), c.mileage);
    if (c.photo) {
      tapShown(t, "fleet-expense-receipt");
      t.pumpUntil([&] { return t.exists(find::text("Receipt photo attached")); }, "the photo");
    }
    t.tap(keyed("fleet-expense-save"));
    // A refused field shows its error once the frames settle, whereas the receipt message has to
    // be waited for as a snack bar.
    if (c.field) {
      t.pumpAndSettle();
      const auto& shown = t.props<EditableTextProps>(
          find::descendant(keyed(c.field), find::byKind("EditableText")));
      EXPECT_EQ(shown.decoration.errorText, std::optional<std::string>(c.message));
      // The refused text must stay as typed, so the user can correct it.
      EXPECT_EQ(shown.text,
                std::string(c.field) == "fleet-expense-amount" ? c.amount : c.mileage);
      EXPECT_TRUE(t.exists(keyed("fleet-expense-save"))) << "the dialog stays";
    } else {
      t.pumpUntil([&] { return !t.snackBarText().empty(); }, "the refusal");
      EXPECT_EQ(t.snackBarText(), c.message);
    }
    EXPECT_FALSE(result_.has_value());
  }
  // Asked once after the loop, as the cases share the vehicle: none of them may have stored a row.
  EXPECT_TRUE(expenses().empty());
}

TEST_F(FleetExpenseDialogTest, ACancelledPickKeepsTheEarlierPhoto) {
  WidgetTester t;
  open(t, false, std::nullopt);
  tapShown(t, "fleet-expense-receipt");
  t.pumpUntil([&] { return t.exists(find::text("Receipt photo attached")); }, "the photo");
  // From here on the picker answers as if the user had cancelled.
  photo_.reset();
  tapShown(t, "fleet-expense-receipt");
  // The label already says "attached" from the first pick, so the count is what shows that the
  // second one ran.
  t.pumpUntil([&] { return picks_ == 2; }, "the second pick");
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Receipt photo attached")));
}

TEST_F(FleetExpenseDialogTest, AFailedSaveKeepsTheDialogAndItsInputs) {
  WidgetTester t;
  open(t, false, std::nullopt);
  t.enterText(keyed("fleet-expense-amount"), "75.20");
  t.enterText(keyed("fleet-expense-notes"), "wipers");
  tapShown(t, "fleet-expense-receipt");
  t.pumpUntil([&] { return t.exists(find::text("Receipt photo attached")); }, "the photo");
  // Done after the dialog is open and the photo attached, so that the save is the step that fails.
  dropOrganization();
  t.tap(keyed("fleet-expense-save"));
  t.pumpUntil([&] { return !t.snackBarText().empty(); }, "the failure");
  restoreOrganization();
  EXPECT_EQ(t.snackBarText(),
            std::string("Could not save: ") + FleetVehicleService::kNoOrganization);
  EXPECT_FALSE(result_.has_value());
  EXPECT_EQ(fieldText(t, "fleet-expense-amount"), "75.20");
  EXPECT_EQ(fieldText(t, "fleet-expense-notes"), "wipers");
  EXPECT_TRUE(t.exists(find::text("Receipt photo attached")));
  // Shows that the failure cleared `saving`; otherwise the dialog would stay locked with its
  // inputs in it.
  EXPECT_TRUE(t.props<ButtonProps>(keyed("fleet-expense-save")).enabled);
  EXPECT_TRUE(expenses().empty());
}

// The dialog outlives the page that asked: saved then, a failed save told its snack on the gone
// page.
TEST_F(FleetExpenseDialogTest, AnExpenseSavedAfterLeavingThePageStoresNothing) {
  const FleetVehiclesRow row = loaded(vehicle_);
  bool pageShown = true;
  // Taken from the outer builder, which stays in place, so the test can remove the page underneath
  // while the dialog is up.
  StateSetter setPageShown;
  WidgetTester t;
  pumpApp(t, StatefulBuilder({.builder = [&](BuildContext&, const StateSetter& set) {
            setPageShown = set;
            if (!pageShown) return Scaffold({.body = Text("Elsewhere")});
            // The page has a StatefulBuilder of its own, so it owns a state that goes away when
            // the body is swapped; that state is the one the dialog is asked from.
            return Scaffold({.body = StatefulBuilder({.builder = [row](BuildContext& page,
                                                                       const StateSetter&) {
                               BuildContext* p = &page;
                               return TextButton(
                                   {.onPressed =
                                        [p, row] {
                                          (void)showFleetExpenseDialog(
                                              *askingState(*p).lock(), {}, row, std::nullopt);
                                        },
                                    .child = Text("Open")});
                             }})});
          }}));
  t.tap(find::text("Open"));
  t.pumpUntil([&] { return t.exists(keyed("fleet-expense-save")); }, "the dialog");
  t.enterText(keyed("fleet-expense-amount"), "75.20");
  tapShown(t, "fleet-expense-receipt");
  t.pumpUntil([&] { return t.exists(find::text("Receipt photo attached")); }, "the photo");
  setPageShown([&] { pageShown = false; });
  // Builds the swap, so the page's state is really gone before Save is tapped.
  t.pump();
  // Were the save attempted all the same, it would fail and might leave a snack bar. The checks
  // below therefore want the dialog closed and no message, besides an empty table.
  dropOrganization();
  t.tap(keyed("fleet-expense-save"));
  t.pumpAndSettle();
  restoreOrganization();
  EXPECT_FALSE(t.exists(keyed("fleet-expense-save")));
  EXPECT_EQ(t.snackBarText(), "");
  EXPECT_TRUE(expenses().empty());
}

}  // namespace
}  // namespace app
