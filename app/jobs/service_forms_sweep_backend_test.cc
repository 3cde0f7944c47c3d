// The service area's forms against the local backend, each number field given "ten", "-1", "0"
// and nothing: what a field allows is stored as typed, anything else is refused under the field
// with nothing stored.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/jobs/change_orders_screen.h"
#include "app/jobs/recurring/recurring_job_editor_screen.h"
#include "app/l10n/app_localizations.h"
#include "app/maintenance/fleet_expense_dialog.h"
#include "app/maintenance/fleet_vehicles_tab.h"
#include "app/mileage/mileage_log_widget.h"
#include "app/services/fleet/fleet_vehicle_service.h"
#include "app/services/testing/stored_number.h"
#include "app/widgets/add_job_materials_sheet.h"
#include "app/widgets/job_addon_requests_card.h"
#include "app/widgets/job_cards_backend_fixture.h"
#include "app/widgets/service_agreements_card.h"
#include "app/widgets/trade_settings_screen.h"
#include "engine/core/navigator.h"
#include "engine/testing/form_sweep.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/text_field.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

using namespace ui;
using find::byKey;
using ui::testing::SavedNumber;
using ui::testing::SweepScreen;

// Runs nine forms through one shared number sweep against a real database. Each form is described
// by a SweepScreen: the labels of its number fields, a way to open it afresh, a way to save, and a
// way to read back what was stored. Opening also resets the form's stored data, so a value found
// afterwards can only come from that case's save. The forms share one tester, one organization and
// the client and job made at the start. Saving works through press, which waits for a refusal or
// for a sign of success that each form names.
class ServiceFormsSweepTest : public testing::JobCardsBackendTest {
 protected:
  // Each case in an app of its own: no message or page of the one before is left over.
  void show(Widget home) {
    // The key changes with every call, so the framework builds a new app instead of updating the
    // old one and keeping its navigator and messages.
    t_.pumpWidget(App({
        .key = ValueKey("case-" + std::to_string(++shown_)),
        .theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
        .localizationsDelegates = AppLocalizations::delegates(),
        .home = std::move(home),
    }));
    t_.pumpAndSettle();
  }
  void tap(const std::string& key) {
    // A form can be longer than the window, and a tap only reaches a widget that is in view.
    t_.ensureVisible(byKey(ValueKey(key)));
    t_.tap(byKey(ValueKey(key)));
    t_.pumpAndSettle();
  }
  // Looks through all text fields on screen for one with this label and an error. The label must
  // match exactly, so the names in a form's fields list have to be the texts the user sees.
  bool errorUnder(const std::string& label) {
    for (Element* e : t_.findAll(find::byKind("EditableText"))) {
      // Relies on elements of the EditableText kind being render elements, as the cast is
      // unchecked.
      const auto* p = static_cast<RenderElement*>(e)->propsAs<EditableTextProps>();
      if (p->decoration.labelText == label && p->decoration.errorText) return true;
    }
    return false;
  }
  // Presses a save and lets whatever it started settle: a refusal or what `done` waits for.
  void press(const std::string& key, const std::string& label, std::function<bool()> done) {
    tap(key);
    // Waiting only for success would time out on each refused value, and waiting only for the
    // error on each accepted one. Just one label is watched here, so a form with two number fields
    // has to test its other one in done.
    t_.pumpUntil([&] { return errorUnder(label) || done(); }, "the save of " + label);
    t_.pumpAndSettle();
  }
  // The column as the backend holds it, when the query finds a row.
  std::optional<SavedNumber> stored(const std::string& query,
                                    const std::vector<std::string>& params) {
    return testing::storedNumber(sql(query, params));
  }
  // Adds a client to the fixture's organization and returns its id, which comes back as text and
  // is parsed.
  std::int64_t backendClient() {
    return std::stoll(sqlValue("insert into public.clients (organization_id, client_id, "
                               "first_name) values ($1::uuid, 'C-SWEEP', 'Dana') returning id::text",
                               {org_}));
  }

  // Goes up with each show and is never reset, so no two apps of a test share a key.
  int shown_ = 0;
  ui::WidgetTester t_{{.size = {900, 2400}}};
};

TEST_F(ServiceFormsSweepTest, TheServiceFormsStoreANumberAsTypedOrRefuseItUnderItsField) {
  // One client and one job serve all the forms that need them; the forms reset their own rows, not
  // these.
  const std::int64_t client = backendClient();
  const std::int64_t job = backendJob("JOB-SWEEP");

  // Add materials: a part on the device that the backend knows, on a job only on the device.
  const std::string part = sqlValue(
      "insert into public.parts (organization_id, part_id, part_number, price, quantity, "
      "is_active) values ($1::uuid, 'SW-PART', 'SW-PART', 12.5, 50, true) returning id::text",
      {org_});
  // The same part on the device, under the backend's id and marked as synced, with the same price
  // of 12.5 and quantity of 50.
  db_.db()
      .rawInsert("INSERT INTO local_parts (id, part_id, part_number, description, price, quantity, "
                 "organization_id, synced) VALUES (?, 'SW-PART', 'SW-PART', 'Sweep part', 12.5, "
                 "50, ?, 1)",
                 {sqlite::Value(std::stoll(part)), sqlite::Value(org_)})
        .get();
  // Reads one column of the single job part on the device. The table is emptied whenever the sheet
  // is opened, so the first row belongs to the current case.
  const auto line = [&](const char* column) -> std::optional<SavedNumber> {
    const auto rows =
        db_.db().rawQuery(std::string("SELECT ") + column + " AS v FROM local_job_parts").get();
    // No row means that the save was refused; a null column in an existing row is reported as a
    // stored empty value instead.
    if (rows.empty()) return std::nullopt;
    return SavedNumber{rows[0]["v"].isNull() ? std::nullopt
                                             : std::optional<double>(rows[0]["v"].asReal())};
  };
  // The callbacks in these descriptions capture locals of this test by reference, so they may only
  // run while the test body does, as in the loop at its end.
  const SweepScreen materials{
      .name = "add materials",
      .fields = {"Qty", "Unit price"},
      .open =
          [&]() -> WidgetTester& {
            db_.db().rawDelete("DELETE FROM local_job_parts").get();
            show(Scaffold({.body = Builder({.builder = [](BuildContext& context) {
                             // The sheet needs a context from inside the app, which the Builder
                             // supplies. The button keeps a pointer to it, valid as long as this
                             // page is mounted.
                             BuildContext* c = &context;
                             return TextButton(
                                 {.key = ValueKey("open-sheet"),
                                  .onPressed =
                                      [c] {
                                        // The future is dropped on purpose: the test follows the
                                        // sheet by what is on screen, not by its result.
                                        base::unawaited(AddJobMaterialsSheet::show(*c, "JOB-LOCAL"));
                                      },
                                  .child = Text("Add materials")});
                           }})}));
            tap("open-sheet");
            // The parts are loaded after the sheet appears, so the row has to be waited for before
            // it can be tapped.
            t_.pumpUntil([&] { return t_.exists(find::text("SW-PART")); }, "the part");
            t_.tap(find::text("SW-PART"));
            t_.pumpAndSettle();
            return t_;
          },
      .save =
          [&](WidgetTester&) {
            // Finished when the other field shows an error or the sheet's title is gone, which
            // means it was saved and closed.
            press("add-materials-save", "Qty", [&] { return errorUnder("Unit price") ||
                                                            !t_.exists(find::text("Add Materials")); });
          },
      .saved = [&](const std::string& label) {
        return line(label == "Qty" ? "quantity" : "price_at_time");
      }};

  // The recurring schedule editor for the client, a schedule of its own each case.
  int made = 0;
  std::string title;
  const SweepScreen recurring{
      .name = "recurring job editor",
      .fields = {"Estimated labour hours (optional)"},
      .open =
          [&]() -> WidgetTester& {
            title = "Sweep " + std::to_string(++made);
            // Opened over a page, as the schedules list opens it: a save closes it.
            show(Scaffold({.body = Builder({.builder = [client](BuildContext& context) {
                             BuildContext* c = &context;
                             return TextButton(
                                 {.key = ValueKey("open-editor"),
                                  .onPressed =
                                      [c, client] {
                                        base::unawaited(Navigator::push<bool>(
                                            *c, PageRoute([client](BuildContext&) -> Widget {
                                              return std::make_shared<RecurringJobEditorScreen>(
                                                  std::nullopt, client);
                                            })));
                                      },
                                  .child = Text("New schedule")});
                           }})}));
            tap("open-editor");
            // The title is required, so it is filled in here; otherwise every save would be
            // refused for it and the hours would never be judged.
            t_.enterText(byKey(ValueKey("recurring-title")), title);
            return t_;
          },
      .save =
          [&](WidgetTester&) {
            press("recurring-save", "Estimated labour hours (optional)",
                  [&] { return !t_.exists(byKey(ValueKey("recurring-editor"))); });
          },
      .saved = [&](const std::string&) {
        // Finds the row by the title of the latest opening. A case that was refused has no such
        // row, whatever earlier cases stored.
        return stored("select estimated_hours::text as v from public.job_recurrences where "
                      "organization_id = $1::uuid and title = $2",
                      {org_, title});
      }};

  // Job ID numbering: the stored width and next number are changed only by a save.
  const SweepScreen numbering{
      .name = "trade settings",
      .fields = {"Digits", "Next number"},
      .open =
          [&]() -> WidgetTester& {
            // Puts 7 and 777 in place before each case. They mark an untouched row, so the sweep
            // must not type either of them into its field.
            sql("update public.organizations set job_id_pad_length = 7, job_id_next_number = 777 "
                "where id = $1::uuid",
                {org_});
            show(TradeSettingsScreen());
            t_.pumpUntil([&] { return !t_.exists(byKey(ValueKey("trade-settings-loading"))); },
                         "the settings");
            t_.pumpAndSettle();
            return t_;
          },
      .save = [&](WidgetTester&) { press("trade-settings-save-ids", "Digits", [&] {
                                     // Success shows only as a message, as the page stays open
                                     // after a save.
                                     return errorUnder("Next number") ||
                                            !t_.snackBarText().empty();
                                   }); },
      .saved = [&](const std::string& label) -> std::optional<SavedNumber> {
        const bool digits = label == "Digits";
        const auto now = stored(std::string("select ") +
                                    (digits ? "job_id_pad_length" : "job_id_next_number") +
                                    "::text as v from public.organizations where id = $1::uuid",
                                {org_});
        // A column still at its mark counts as not stored: 7 for Digits, 777 for Next number. If a
        // save writes 1 into Digits, the value differs from 7 and is returned; a null differs too
        // and is returned as a stored empty value.
        if (now && now->value == (digits ? 7.0 : 777.0)) return std::nullopt;
        return now;
      }};

  // A new service agreement from the client's card.
  const auto agreement = [&] {
    return stored("select estimated_hours::text as v from public.service_agreements where "
                  "organization_id = $1::uuid",
                  {org_});
  };
  const SweepScreen agreements{
      .name = "service agreement",
      .fields = {"Estimated hours"},
      .open =
          [&]() -> WidgetTester& {
            sql("delete from public.service_agreements where organization_id = $1::uuid", {org_});
            show(Scaffold({.body = SingleChildScrollView(
                               {.child = make<ServiceAgreementsCard>(client)})}));
            t_.pumpUntil([&] { return t_.exists(byKey(ValueKey("agreements-header"))); },
                         "the card");
            // The card starts folded, so its header is tapped first to bring the add button up.
            tap("agreements-header");
            tap("agreements-add");
            return t_;
          },
      .save = [&](WidgetTester&) { press("agreement-dialog-save", "Estimated hours", [&] {
                                     // The database itself is asked whether the row has arrived,
                                     // so the wait does not depend on how the dialog closes or
                                     // what it says.
                                     return agreement().has_value();
                                   }); },
      .saved = [&](const std::string&) { return agreement(); }};

  // A new change order of the backend job.
  const auto change = [&] {
    return stored("select cost_impact::text as v from public.change_orders where job_id = $1",
                  {std::to_string(job)});
  };
  const SweepScreen changeOrder{
      .name = "change order",
      .fields = {"Cost impact ($)"},
      .open =
          [&]() -> WidgetTester& {
            sql("delete from public.change_orders where job_id = $1", {std::to_string(job)});
            show(std::make_shared<ChangeOrdersScreen>(job, client));
            t_.pumpUntil([&] { return t_.exists(byKey(ValueKey("change-orders-add"))); },
                         "the change orders");
            tap("change-orders-add");
            // Fills the description in advance, so that the cost is the only field left for the
            // save to judge.
            t_.enterText(byKey(ValueKey("change-order-description")), "Move the vent");
            return t_;
          },
      .save = [&](WidgetTester&) { press("change-order-create", "Cost impact ($)", [&] {
                                     return change().has_value();
                                   }); },
      .saved = [&](const std::string&) { return change(); }};

  // The price of a customer's add-on request on the job, quoted without a text message.
  const std::string addon = sqlValue(
      "insert into public.job_addon_requests (organization_id, job_id, client_id, request_text) "
      "values ($1::uuid, $2::bigint, $3::bigint, 'Trim the hedge') returning id::text",
      {org_, std::to_string(job), std::to_string(client)});
  const SweepScreen addonPrice{
      .name = "add-on price",
      .fields = {"Price"},
      .open =
          [&]() -> WidgetTester& {
            // Takes back the quote of the case before: status new and no price.
            sql("update public.job_addon_requests set status = 'new', price = null where id = "
                "$1::bigint",
                {addon});
            show(Scaffold({.body = SingleChildScrollView({.child = make<JobAddonRequestsCardWidget>(
                               "JOB-SWEEP", false, Key(),
                               JobAddonRequestsCardServices{
                                   .backendJobId = [job](std::string) {
                                     return base::Future<std::optional<std::int64_t>>::ready(job);
                                   }})})}));
            t_.pumpUntil([&] { return t_.exists(byKey(ValueKey("addon-price-" + addon))); },
                         "the request");
            tap("addon-price-" + addon);
            // Switches off sending the price to the customer, so the case is about storing it
            // alone.
            tap("addon-send");
            return t_;
          },
      // A stored price is told by "Price saved.".
      .save = [&](WidgetTester&) { press("addon-save", "Price", [&] {
                                     return !t_.snackBarText().empty();
                                   }); },
      .saved = [&](const std::string&) {
        // The request exists before any save, so a row alone proves nothing. Only a quoted one
        // counts, and after the reset to new the query finds none until a price is saved.
        return stored("select price::text as v from public.job_addon_requests where id = "
                      "$1::bigint and status = 'quoted'",
                      {addon});
      }};

  // A trip typed into the travel log; the organization's rate fills the rate field.
  sql("update public.organizations set default_mileage_rate = 0.7 where id = $1::uuid", {org_});
  // Takes the column's name, since the form has two number fields stored in the same row. Trips
  // are deleted on each opening, so the row found is the current one.
  const auto trip = [&](const char* column) {
    return stored(std::string("select ") + column +
                      "::text as v from public.mileage_logs where organization_id = $1::uuid",
                  {org_});
  };
  const SweepScreen travel{
      .name = "travel log",
      .fields = {"Distance (mi)", "Rate per mi ($)"},
      .open =
          [&]() -> WidgetTester& {
            sql("delete from public.mileage_logs where organization_id = $1::uuid", {org_});
            show(make<MileageLogWidget>());
            t_.pumpUntil([&] { return !t_.exists(byKey(ValueKey("mileage-loading"))); },
                         "the travel log");
            // A valid distance for the cases that test the rate; those that test the distance type
            // over it.
            t_.enterText(byKey(ValueKey("mileage-quantity")), "12");
            return t_;
          },
      .save = [&](WidgetTester&) { press("mileage-log", "Distance (mi)", [&] {
                                     // Either field may be the refused one. The distance's error
                                     // is watched by press, the rate's here, and a stored trip
                                     // ends the wait for accepted values.
                                     return errorUnder("Rate per mi ($)") ||
                                            trip("miles").has_value();
                                   }); },
      .saved = [&](const std::string& label) {
        return trip(label == "Distance (mi)" ? "miles" : "rate_per_mile");
      }};

  // A fleet vehicle's meter reading and an expense of it, the receipt picked by the test.
  const std::string truck = sqlValue(
      "insert into public.fleet_vehicles (organization_id, mileage) values ($1::uuid, 900) "
      "returning id::text",
      {org_});
  // Read once and copied into the dialogs below. It stays fitting because each meter case puts the
  // stored mileage back to 900. The result is dereferenced unchecked, which relies on the row just
  // inserted being found.
  const FleetVehiclesRow truckRow =
      *supabase::testing::wait(FleetVehicleService::instance().getById(std::stoll(truck)));
  // Mounts a page with one button and presses it, so the dialog opens from a context inside a
  // running app. The callback is captured by value, because the button runs it after the mount and
  // may outlive this call's argument.
  const auto opener = [&](std::function<base::Future<void>(BuildContext&)> open) {
    show(Scaffold({.body = Builder({.builder = [open](BuildContext& context) {
                     BuildContext* c = &context;
                     return TextButton({.key = ValueKey("open-dialog"),
                                        .onPressed = [open, c] { base::unawaited(open(*c)); },
                                        .child = Text("Open")});
                   }})}));
    tap("open-dialog");
  };
  // The mileage column has a number from the start, so the time of the last reading decides: while
  // it is null, no reading was saved and the query finds no row.
  const auto reading = [&]() -> std::optional<SavedNumber> {
    return stored("select mileage::text as v from public.fleet_vehicles where id = $1::bigint "
                  "and last_meter_recorded_at is not null",
                  {truck});
  };
  const SweepScreen meter{
      .name = "meter reading",
      .fields = {"Mileage (required)"},
      .open =
          [&]() -> WidgetTester& {
            // Restores both the mileage and the missing reading time. Without the second, a
            // reading stored by one case would look like the result of the next.
            sql("update public.fleet_vehicles set mileage = 900, last_meter_recorded_at = null "
                "where id = $1::bigint",
                {truck});
            // The dialog wants a state and not a context, so the nearest one above the button is
            // looked up. Its future is dropped and a finished one returned, as the test waits for
            // the widgets instead.
            opener([truckRow](BuildContext& c) {
              (void)showFleetMeterReadingDialog(*c.findAncestorState<StateBase>(), truckRow);
              return base::readyFuture();
            });
            t_.pumpUntil([&] { return t_.exists(byKey(ValueKey("meter-save"))); }, "the dialog");
            return t_;
          },
      // Done once it says so: the dialog's work goes on past the write.
      .save = [&](WidgetTester&) { press("meter-save", "Mileage (required)", [&] {
                                     return !t_.snackBarText().empty();
                                   }); },
      .saved = [&](const std::string&) { return reading(); }};

  // Replaces the picker for the whole process with one that answers at once, so no system dialog
  // is needed. It has to be in place before the receipt button is tapped.
  fleetReceiptPickerForTesting() = [] {
    return base::Future<std::optional<std::string>>::ready(std::string("\xff\xd8 a receipt"));
  };
  // Reads one column of the vehicle's expense. Expenses are deleted on each opening, so at most
  // the current case's row is there.
  const auto spent = [&](const char* column) {
    return stored(std::string("select ") + column +
                      "::text as v from public.fleet_expenses where fleet_vehicle_id = $1::bigint",
                  {truck});
  };
  const SweepScreen fleetExpense{
      .name = "fleet expense",
      .fields = {"Amount", "Mileage (required)"},
      .open =
          [&]() -> WidgetTester& {
            sql("delete from public.fleet_expenses where fleet_vehicle_id = $1::bigint", {truck});
            opener([truckRow](BuildContext& c) {
              (void)showFleetExpenseDialog(*c.findAncestorState<StateBase>(), {}, truckRow,
                                           std::nullopt);
              return base::readyFuture();
            });
            t_.pumpUntil([&] { return t_.exists(byKey(ValueKey("fleet-expense-save"))); },
                         "the dialog");
            // A valid amount for the cases about the mileage; the ones about the amount replace
            // it.
            t_.enterText(byKey(ValueKey("fleet-expense-amount")), "42.10");
            tap("fleet-expense-receipt");
            // The attached receipt shows up only after the picker's future has been handled, so
            // the form is not handed over before it is there.
            t_.pumpUntil([&] { return t_.exists(find::text("Receipt photo attached")); },
                         "the receipt");
            return t_;
          },
      .save = [&](WidgetTester&) { press("fleet-expense-save", "Amount", [&] {
                                     // Three more ends of the wait beside an error under Amount:
                                     // an error under the mileage, a closed dialog, or a message.
                                     return errorUnder("Mileage (required)") ||
                                            !t_.exists(byKey(ValueKey("fleet-expense-save"))) ||
                                            !t_.snackBarText().empty();
                                   }); },
      .saved = [&](const std::string& label) {
        // The mapping has to follow the labels in fields; anything other than Amount is read from
        // the mileage column.
        return spent(label == "Amount" ? "amount" : "mileage");
      }};

  // Pointers keep the descriptions from being copied. The check does not stop the loop, so one
  // failing form still lets the others run, and comparing with an empty list prints the problems
  // found next to the form's name.
  for (const auto* form : {&materials, &recurring, &numbering, &agreements, &changeOrder,
                           &addonPrice, &travel, &meter, &fleetExpense})
    EXPECT_EQ(ui::testing::sweepProblems(ui::testing::sweepNumberFields(*form)),
              std::vector<std::string>{})
        << form->name;
  // The replaced picker is global, so it is cleared again for whatever test runs next in this
  // process.
  fleetReceiptPickerForTesting() = nullptr;
}

}  // namespace
}  // namespace app
