// The estimate editor headless on the app's router, with its loads and saves in the test's hands:
// route ids, the opening line's rate, a failed default load, the client check, blank lines, where
// a save leads, a refused save, a second press while saving, a save before the estimate has
// loaded and the default validity in calendar days.
#include "app/estimates/create_estimate_widget.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/estimates/create_estimate_services.h"
#include "app/estimates/create_estimate_test_support.h"
#include "app/wexloom/nav/router_test_support.h"
#include "base/debug_log.h"
#include "engine/router/router.h"
#include "engine/testing/form_sweep.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "platform/intl/intl.h"

namespace app {
namespace {

using namespace ui;
using namespace ui::find;

// Each case opens a fresh editor, and the fakes record which ids it asked for. An id may come from
// the query or from the route's extra value, as text or as a number. The two editing cases name no
// client in the route, so client 3 must come from the estimate that was read.
TEST(CreateEstimateWidgetTest, RouteIdsBelowOneOrNotNumbersCountAsAbsent) {
  struct Case {
    const char* location;
    // nullptr gives a JSON null, meaning the route gets no extra value.
    base::Json extra;
    bool editing;
    std::vector<std::int64_t> estimatesRead;
    std::vector<std::int64_t> clientsNamed;
  } cases[] = {
      {"/create-estimate?estimateId=0", nullptr, false, {}, {}},
      {"/create-estimate?estimateId=-3&clientId=-3&bomId=-3", nullptr, false, {}, {}},
      {"/create-estimate?estimateId=abc&clientId=abc", nullptr, false, {}, {}},
      {"/create-estimate?clientId=0", nullptr, false, {}, {}},
      {"/create-estimate?clientId=5", nullptr, false, {}, {5}},
      {"/create-estimate", {{"clientId", "6"}}, false, {}, {6}},
      {"/create-estimate?estimateId=7", nullptr, true, {7}, {3}},
      {"/create-estimate", {{"estimateId", 8}}, true, {8}, {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.location) + " " + c.extra.dump());
    EditorHarness h;
    h.open(c.location, c.extra);
    EXPECT_TRUE(h.shows(c.editing ? "Edit Estimate" : "New Estimate"));
    EXPECT_TRUE(h.shows(c.editing ? "Save Changes" : "Save Estimate"));
    // Comparing the whole list checks the count too: an absent id must cause no read, and a valid
    // one exactly one.
    EXPECT_EQ(h.fakes.estimatesRead, c.estimatesRead);
    EXPECT_EQ(h.fakes.clientsNamed, c.clientsNamed);
    EXPECT_TRUE(h.shows(c.clientsNamed.empty() ? "Select client" : "Acme Heating"));
    EXPECT_TRUE(h.t.takeErrors().empty());
  }
}

TEST(CreateEstimateWidgetTest, SavingWithoutAClientOpensThePickerAndStoresNothing) {
  EditorHarness h;
  // The picked row carries two ids: id is the backend's number, client_id a readable code. The
  // save further down must use 12, not "C-12".
  h.fakes.picked = GetClientsRow(sqlite::Row({{"id", sqlite::Value(std::int64_t{12})},
                                              {"client_id", sqlite::Value("C-12")},
                                              {"first_name", sqlite::Value("Ann")},
                                              {"last_name", sqlite::Value("Lee")},
                                              {"company_name", sqlite::Value("Lee Farms")}}));
  h.open("/create-estimate");
  h.save();
  EXPECT_EQ(h.t.snackBarText(), "Select a client before saving.");
  // The refused save opens the picker by itself; the test never taps the client field.
  EXPECT_EQ(h.fakes.pickerOpened, 1);
  EXPECT_TRUE(h.fakes.saves.empty()) << "a pick does not go on to save";
  EXPECT_TRUE(h.shows("Ann Lee: Lee Farms"));
  EXPECT_TRUE(h.shows("Tap to change"));

  h.waitOutSnackBar();
  // Pressed again with the client chosen, it saves for that client.
  h.save();
  ASSERT_EQ(h.fakes.saves.size(), 1u);
  EXPECT_EQ(h.fakes.saves.front().clientId, 12);
}

// The picked row has a client_id but no id, so there is nothing to store the estimate under. The
// client chosen before must stay, both on screen and in the save that follows.
TEST(CreateEstimateWidgetTest, AClientWithoutABackendIdIsNotTaken) {
  EditorHarness h;
  h.fakes.picked = GetClientsRow(
      sqlite::Row({{"client_id", sqlite::Value("C-9")}, {"first_name", sqlite::Value("Bo")}}));
  h.open("/create-estimate?clientId=4");
  h.t.tap(byKey(ValueKey("estimate-client")));
  h.settle();
  EXPECT_EQ(h.t.snackBarText(),
            "That client is not synced yet. Open Clients, sync, then try again.");
  EXPECT_TRUE(h.shows("Acme Heating"));
  h.waitOutSnackBar();
  h.save();
  ASSERT_EQ(h.fakes.saves.size(), 1u);
  EXPECT_EQ(h.fakes.saves.front().clientId, 4);
}

TEST(CreateEstimateWidgetTest, TheFirstSaveOpensTheDetailInItsPlaceAndAnEditCloses) {
  {
    EditorHarness h;
    h.open("/create-estimate?clientId=3");
    h.type("estimate-title", "  Furnace swap ");
    h.type("estimate-description", " Replace the furnace ");
    h.save();
    ASSERT_EQ(h.fakes.saves.size(), 1u);
    const EstimateSaveRequest& r = h.fakes.saves.front();
    // An absent estimateId is what marks the request as a new estimate; the edit below sends 9.
    EXPECT_FALSE(r.estimateId);
    EXPECT_EQ(r.title, "Furnace swap");
    EXPECT_EQ(r.description, "Replace the furnace");
    EXPECT_EQ(r.notes, "Replace the furnace");
    // A field left empty is sent as absent, not as an empty string.
    EXPECT_EQ(r.accessNotes, std::nullopt);
    EXPECT_EQ(r.depositType, "none");
    ASSERT_EQ(r.items.size(), 1u);
    EXPECT_EQ(r.items.front().description, "Labor");
    // 43 is the id of the row the faked save returns, so the detail is opened by the stored id.
    EXPECT_EQ(h.stack(),
              (std::vector<std::string>{"/estimates", "/estimate-detail?estimateId=43"}));
  }
  {
    EditorHarness h;
    // The stored values cover what an edit could easily lose: a deposit, a validity date long
    // past, and a host vehicle without a disclaimer. Each must come back in the save request
    // although nothing is typed.
    h.fakes.stored = {
        {"title", "Old title"},        {"notes", "Stored notes"},
        {"deposit_type", "percent"},   {"deposit_percent", 40},
        {"valid_until", "2020-01-31"}, {"host_vehicle", {{"included", true}, {"kind", "chassis"}}}};
    h.open("/create-estimate?estimateId=9");
    EXPECT_EQ(h.field("estimate-title"), "Old title");
    // No description: the stored notes show in its place.
    EXPECT_EQ(h.field("estimate-description"), "Stored notes");
    // The stored date is shown as it is, even though it has passed; the default validity does not
    // replace it.
    EXPECT_TRUE(h.shows("Jan 31, 2020"));
    h.save();
    ASSERT_EQ(h.fakes.saves.size(), 1u);
    const EstimateSaveRequest& r = h.fakes.saves.front();
    EXPECT_EQ(r.estimateId, 9);
    // The route gave only the estimate id, so the client is the stored estimate's.
    EXPECT_EQ(r.clientId, 3);
    EXPECT_EQ(r.depositType, "percent");
    EXPECT_EQ(r.depositPercent, 40);
    ASSERT_TRUE(r.hostVehicle);
    EXPECT_EQ((*r.hostVehicle)["kind"], "chassis");
    // Stored as resolved with the organization's defaults.
    EXPECT_EQ((*r.hostVehicle)["disclaimer"], "Chassis by the customer");
    ASSERT_TRUE(r.validUntil);
    // The date has to stay the same calendar day on its way through the form; a shift between UTC
    // and local time could turn the 31st into the 30th.
    EXPECT_EQ(r.validUntil->day(), 31);
    EXPECT_EQ(h.stack(), std::vector<std::string>{"/estimates"});
  }
}

// In a tiered estimate, notes holds a marker line followed by the text. The editor shows only the
// text, "Back gate", but has to send back the marker with it. Lines keep their tier through the
// edit.
TEST(CreateEstimateWidgetTest, ATieredEstimateKeepsItsNotesAndEachLinesTierNewLinesInGood) {
  EditorHarness h;
  const std::string marker =
      R"(__TIERS__:{"names":{"good":"Good","better":"Better","best":"Best"},"selected":null})"
      "\nBack gate";
  h.fakes.stored = {{"notes", marker}};
  // Builds a stored line whose tier may be null. In that case the sort order decides: 0 falls in
  // the good band, 100 in better and 200 in best.
  const auto item = [](int id, const char* description, int sortOrder, base::Json tier) {
    return EstimateItemsRow(base::Json{{"id", id},
                                       {"estimate_id", 9},
                                       {"description", description},
                                       {"quantity", 1},
                                       {"unit_price", 10},
                                       {"sort_order", sortOrder},
                                       {"tier_key", tier}});
  };
  // Lines written before tier keys were stored still carry their band.
  h.fakes.items = {item(1, "Good line", 0, nullptr), item(2, "Better line", 100, nullptr),
                         item(3, "Best line", 200, "best")};
  h.open("/create-estimate?estimateId=9");
  EXPECT_EQ(h.field("estimate-description"), "Back gate");
  // Without a catalog the button adds a blank line at once.
  h.tapKey("estimate-add-part");
  h.type(EditorHarness::lineField(3, "line-description"), "Added line");
  h.save();
  ASSERT_EQ(h.fakes.saves.size(), 1u);
  const EstimateSaveRequest& r = h.fakes.saves.front();
  // The notes go back whole, marker included, while description gets only the readable text. In an
  // estimate without tiers the two are equal.
  EXPECT_EQ(r.notes, marker);
  EXPECT_EQ(r.description, "Back gate");
  std::vector<std::string> tiers;
  // A line without a tier would show as "-" and fail the comparison, instead of throwing on an
  // empty optional.
  for (const auto& line : r.items) tiers.push_back(line.description + "|" + line.tierKey.value_or("-"));
  EXPECT_EQ(tiers, (std::vector<std::string>{"Good line|good", "Better line|better",
                                             "Best line|best", "Added line|good"}));
}

// The job lookup runs after the estimate has been stored. Its failure is therefore only logged,
// and the editor still gives way to the detail; staying open would invite another save.
TEST(CreateEstimateWidgetTest, AStoredEstimateStandsWhenItsJobCannotBeFound) {
  EditorHarness h;
  h.fakes.linkedJobFailure = std::make_exception_ptr(std::runtime_error("jobs unreachable"));
  std::vector<std::string> logged;
  base::setDebugConsoleSink([&](std::string_view line) {
    // The detail screen opened after saving logs its own loading.
    if (line.starts_with("CreateEstimateWidget.")) logged.emplace_back(line);
  });
  h.open("/create-estimate?clientId=3");
  h.save();
  // The sink refers to the local logged, so it has to be removed before that vector goes out of
  // scope.
  base::setDebugConsoleSink({});
  // A second press would have stored the estimate twice.
  EXPECT_EQ(h.fakes.saves.size(), 1u);
  EXPECT_EQ(h.stack(), (std::vector<std::string>{"/estimates", "/estimate-detail?estimateId=43"}));
  EXPECT_EQ(logged, std::vector<std::string>{"CreateEstimateWidget._save: jobs unreachable"});
}

// Calls the upload function directly, without a widget. The fakes answer with futures that are
// already finished, so the result can be checked at once with no event loop to run.
TEST(PendingEstimatePhotosTest, EachFailedUploadIsLoggedAndTheNextOneTried) {
  CreateEstimateServices services;
  int storesLoaded = 0;
  std::vector<JobPhotoUploadRequest> uploads;
  services.loadPhotoStore = [&] {
    ++storesLoaded;
    return base::readyFuture();
  };
  services.uploadPhoto = [&](JobPhotoUploadRequest r) {
    // The request is recorded before the outcome is chosen, so the failed upload counts as well:
    // the first call fails and every later one succeeds.
    uploads.push_back(r);
    if (uploads.size() == 1)
      return base::Future<std::optional<std::string>>::failed(
          std::make_exception_ptr(std::runtime_error("no photo store is connected")));
    return base::Future<std::optional<std::string>>::ready("https://photos.example/2");
  };
  std::vector<std::string> logged;
  base::setDebugConsoleSink([&](std::string_view line) { logged.emplace_back(line); });
  auto done = uploadPendingEstimatePhotos(
      services,
      {{.bytes = "jpeg-1", .fileName = "front.jpg"}, {.bytes = "jpeg-2", .fileName = "back.png"}},
      "Lee Farms", std::nullopt,
      {.jobRowId = 77, .jobId = "J-0077", .jobTitle = "Quote EST-2026-0043"});
  base::setDebugConsoleSink({});
  // The whole run finishes although its first upload failed.
  ASSERT_TRUE(done.isReady());
  // The store is loaded once for the batch, not once per photo.
  EXPECT_EQ(storesLoaded, 1);
  ASSERT_EQ(uploads.size(), 2u);
  for (const auto& u : uploads) {
    EXPECT_EQ(u.clientName, "Lee Farms");
    EXPECT_EQ(u.jobCode, "EST");
    // The upload is tied to the job's row id, 77, and not to its readable id "J-0077".
    EXPECT_EQ(u.jobId, 77);
    EXPECT_EQ(u.jobTitle, "Quote EST-2026-0043");
    EXPECT_EQ(u.mimeType, "image/jpeg");
    EXPECT_EQ(u.organizationId, std::nullopt);
  }
  EXPECT_EQ(uploads[1].fileName, "back.png");
  EXPECT_EQ(uploads[1].fileBytes, "jpeg-2");
  EXPECT_EQ(logged,
            std::vector<std::string>{"Estimate pending photo upload: no photo store is connected"});
  // None pending: nothing is asked of the store.
  EXPECT_TRUE(uploadPendingEstimatePhotos(services, {}, "", std::nullopt, {}).isReady());
  // Still 1: with no photos the function returns before it loads the store.
  EXPECT_EQ(storesLoaded, 1);

  // A store that cannot be read fails nothing: the uploads are still tried.
  services.loadPhotoStore = [&] {
    ++storesLoaded;
    return base::Future<void>::failed(
        std::make_exception_ptr(std::runtime_error("preferences unreadable")));
  };
  // logged still holds the line from the first run, which would spoil the exact comparison below.
  logged.clear();
  base::setDebugConsoleSink([&](std::string_view line) { logged.emplace_back(line); });
  auto afterFailedStore = uploadPendingEstimatePhotos(
      services, {{.bytes = "jpeg-3", .fileName = "side.jpg"}}, "Lee Farms", std::nullopt,
      {.jobRowId = 77, .jobId = "J-0077", .jobTitle = "Quote EST-2026-0043"});
  base::setDebugConsoleSink({});
  ASSERT_TRUE(afterFailedStore.isReady());
  // The store's error is logged and not passed on, so a caller waiting for the uploads does not
  // see a failure.
  EXPECT_FALSE(afterFailedStore.error());
  // uploads still holds the two earlier requests, so the new one is at index 2. As it is not the
  // first call, the fake lets it succeed.
  ASSERT_EQ(uploads.size(), 3u);
  EXPECT_EQ(uploads[2].fileName, "side.jpg");
  EXPECT_EQ(logged, std::vector<std::string>{"Estimate photo store: preferences unreadable"});
}

// The fake rejects the save after the request has been made. The editor must then stay in place,
// show the reason and be ready for another try with every field as typed.
TEST(CreateEstimateWidgetTest, ARefusedSaveKeepsEverythingTyped) {
  EditorHarness h;
  h.fakes.saveFailure = std::make_exception_ptr(
      std::logic_error("This estimate is accepted and can no longer be edited."));
  h.open("/create-estimate?estimateId=9");
  // 480 letters plus 19 more characters, with quotes and a percent sign among them, to show that a
  // long note is neither cut nor altered in the field or in the request.
  const std::string note = std::string(480, 'x') + " \"quoted\" 100% done";
  h.type("estimate-title", "New title");
  h.type("estimate-access-notes", note);
  h.type("estimate-dispatcher-notes", "Call first");
  h.save();
  // A std::logic_error is shown with "Bad state: " before its text, while the std::runtime_error
  // of the failed default load is shown bare.
  EXPECT_EQ(h.t.snackBarText(),
            "Bad state: This estimate is accepted and can no longer be edited.");
  EXPECT_EQ(h.stack(), (std::vector<std::string>{"/estimates", "/create-estimate?estimateId=9"}));
  EXPECT_EQ(h.field("estimate-title"), "New title");
  EXPECT_EQ(h.field("estimate-access-notes"), note);
  EXPECT_EQ(h.field("estimate-dispatcher-notes"), "Call first");
  // The button has to come back after a failure, or the text could not be saved without leaving
  // the form.
  EXPECT_TRUE(h.saveEnabled());
  EXPECT_TRUE(h.shows("Save Changes"));
  ASSERT_EQ(h.fakes.saves.size(), 1u);
  EXPECT_EQ(h.fakes.saves.front().accessNotes, note);
}

TEST(CreateEstimateWidgetTest, ASecondPressWhileSavingSavesNothing) {
  EditorHarness h;
  // The completer holds the save open for as long as the test wants, so the state between press
  // and answer can be looked at.
  h.fakes.pendingSave = std::make_shared<base::Completer<EstimatesRow>>();
  h.open("/create-estimate?clientId=3");
  h.save();
  EXPECT_TRUE(h.shows("Saving…"));
  EXPECT_FALSE(h.saveEnabled());
  // Pressed while the first save is still running: no second request may go out, since for a new
  // estimate each one would store another row.
  h.save();
  EXPECT_EQ(h.fakes.saves.size(), 1u);
  // The row that arrives has id 50, and the detail is opened with that id.
  h.fakes.pendingSave->complete(storedEstimate(50));
  h.settle();
  // Checked again after the save has ended, because a press that was merely queued would only show
  // up now.
  EXPECT_EQ(h.fakes.saves.size(), 1u);
  EXPECT_EQ(h.stack(), (std::vector<std::string>{"/estimates", "/estimate-detail?estimateId=50"}));
}

// The rate is held back by a completer, so the form is first seen with its built-in 85.00. When 95
// arrives, an untouched price changes to "95.00", while a typed "90" stays exactly as typed, and
// the total follows: 1 hour at 90 or at 95.
TEST(CreateEstimateWidgetTest, TheOpeningLineTakesTheOrganizationsRateUnlessChangedFirst) {
  for (bool typedFirst : {false, true}) {
    SCOPED_TRACE(typedFirst ? "typed first" : "untouched");
    EditorHarness h;
    h.fakes.rate = std::make_shared<base::Completer<Money>>();
    h.open("/create-estimate?clientId=3");
    EXPECT_EQ(h.field(h.lineField(0, "line-description")), "Labor");
    EXPECT_EQ(h.field(h.lineField(0, "line-qty")), "1");
    EXPECT_EQ(h.field(h.lineField(0, "line-price")), "85.00");
    if (typedFirst) h.type(h.lineField(0, "line-price"), "90");
    h.fakes.rate->complete(Money::fromInt(95));
    h.settle();
    EXPECT_EQ(h.field(h.lineField(0, "line-price")), typedFirst ? "90" : "95.00");
    EXPECT_TRUE(h.shows(typedFirst ? "Total: $90.00" : "Total: $95.00"));
  }
  // An edit keeps its stored lines at their stored rates.
  EditorHarness h;
  // A rate of 120 arrives for an edit, but the stored line keeps its 95.00. That line also takes
  // the place of the opening "Labor" line, so there is no second line.
  h.fakes.rate = std::make_shared<base::Completer<Money>>();
  h.open("/create-estimate?estimateId=9");
  h.fakes.rate->complete(Money::fromInt(120));
  h.settle();
  EXPECT_EQ(h.field(h.lineField(0, "line-description")), "Labor - Diagnostics");
  EXPECT_EQ(h.field(h.lineField(0, "line-price")), "95.00");
  EXPECT_FALSE(h.t.exists(byKey(ValueKey("estimate-line-1"))));
}

// The estimate editor's number fields, each given "ten", "-1", "0" and nothing.
TEST(CreateEstimateWidgetTest, TheEstimateFormsStoreANumberAsTypedOrRefuseItUnderItsField) {
  // Declared ahead of the lambdas because they capture it by reference: each opening puts a new
  // harness here, and saving and reading then use the current one.
  std::unique_ptr<EditorHarness> h;
  const auto fresh = [&]() -> WidgetTester& {
    // Destroys the old harness before the next is built. Assignment alone would create the new one
    // while the old one was still alive.
    h.reset();
    h = std::make_unique<EditorHarness>();
    h->open("/create-estimate?clientId=3");
    return h->t;
  };
  const auto save = [&](WidgetTester&) { h->save(); };
  using ui::testing::SavedNumber;
  // The opening line is labour: "Labor", 1 hour at the organization's rate.
  const ui::testing::SweepScreen line{
      .name = "estimate line",
      .fields = {"Hours", "Rate / hr"},
      .open = fresh,
      .save = save,
      .saved = [&](const std::string& label) -> std::optional<SavedNumber> {
        // No recorded save means that the form refused the number, which an empty optional reports
        // to the sweep.
        if (h->fakes.saves.empty()) return std::nullopt;
        // fresh gives every attempt its own fakes, so the first save is the one just made, and the
        // opening line is its first item.
        const auto& item = h->fakes.saves.front().items.at(0);
        return SavedNumber{(label == "Hours" ? item.quantity : item.unitPrice).toDouble()};
      }};
  const ui::testing::SweepScreen deposit{
      .name = "estimate deposit",
      .fields = {"Amount due up front"},
      .open =
          [&]() -> WidgetTester& {
            // The deposit type is chosen first, since the up-front amount is entered under the
            // "amount" type and a new estimate starts with "none".
            WidgetTester& t = fresh();
            h->tapKey("deposit-type-amount");
            return t;
          },
      .save = save,
      .saved = [&](const std::string&) -> std::optional<SavedNumber> {
        if (h->fakes.saves.empty()) return std::nullopt;
        EXPECT_EQ(h->fakes.saves.front().depositType, "amount");
        return SavedNumber{h->fakes.saves.front().depositAmount};
      }};
  // Each sweep returns its problems as text, so a failure prints which field and input went wrong,
  // together with the form's name.
  for (const auto* form : {&line, &deposit})
    EXPECT_EQ(ui::testing::sweepProblems(ui::testing::sweepNumberFields(*form)),
              std::vector<std::string>{})
        << form->name;
}

// The stored date lies in the past, so the picker opens on today instead. Opening it must not
// change anything by itself: Cancel leaves Jan 31, 2020, and only OK takes over today.
TEST(CreateEstimateWidgetTest, APassedValidUntilOpensThePickerOnToday) {
  EditorHarness h;
  h.fakes.stored = {{"valid_until", "2020-01-31"}};
  h.open("/create-estimate?estimateId=9");
  EXPECT_TRUE(h.shows("Jan 31, 2020"));
  const auto now = base::DateTime::now();
  // Built from the local year, month and day and formatted in the pattern the form shows, so the
  // two texts can be compared directly.
  const std::string today =
      intl::formatDate("yMMMd", base::DateTime::local(now.year(), now.month(), now.day()));
  // Cancelled: the date stays.
  h.t.tap(byKey(ValueKey("estimate-valid-until")));
  h.settle();
  h.t.tap(text("Cancel"));
  h.settle();
  EXPECT_TRUE(h.shows("Jan 31, 2020"));
  // Confirmed as it opened: today.
  h.t.tap(byKey(ValueKey("estimate-valid-until")));
  h.settle();
  h.t.tap(text("OK"));
  h.settle();
  EXPECT_TRUE(h.shows(today));
  h.save();
  ASSERT_EQ(h.fakes.saves.size(), 1u);
  ASSERT_TRUE(h.fakes.saves.front().validUntil);
  // Compared as formatted days, so a time of day in the stored value would make no difference.
  EXPECT_EQ(intl::formatDate("yMMMd", *h.fakes.saves.front().validUntil), today);
}

// A description of three spaces counts as blank. The opening line is the only one, so leaving it
// out gives an estimate with no lines, and that is refused before anything is sent.
TEST(CreateEstimateWidgetTest, OnlyLinesWithADescriptionAreStored) {
  EditorHarness h;
  h.open("/create-estimate?clientId=3");
  h.type(h.lineField(0, "line-description"), "   ");
  h.save();
  EXPECT_EQ(h.t.snackBarText(), "Add at least one line item.");
  EXPECT_TRUE(h.fakes.saves.empty());
  // A blank line still counts in the total shown.
  EXPECT_TRUE(h.shows("Total: $85.00"));
}

// The loads run in sequence: defaults first, then the estimate or the client's name. A failure in
// the first step therefore stops the later ones, and the two halves show what that means for a new
// estimate and for an edit.
TEST(CreateEstimateWidgetTest, AFailedDefaultLoadSaysSoAndKeepsTheDefaults) {
  const auto failure = std::make_exception_ptr(std::runtime_error("pricebook unreachable"));
  {
    EditorHarness h;
    h.fakes.pricebookFailure = failure;
    h.open("/create-estimate?clientId=3");
    EXPECT_EQ(h.t.snackBarText(), "pricebook unreachable");
    // The sequence stopped before the client's name was read.
    EXPECT_TRUE(h.fakes.clientsNamed.empty());
    EXPECT_TRUE(h.shows("Select client"));
    h.waitOutSnackBar();
    // The route's client 3 was never loaded, so the test picks it by hand before saving.
    h.fakes.picked = GetClientsRow(
        sqlite::Row({{"id", sqlite::Value(std::int64_t{3})}, {"client_id", sqlite::Value("C-3")}}));
    h.t.tap(byKey(ValueKey("estimate-client")));
    h.settle();
    h.save();
    ASSERT_EQ(h.fakes.saves.size(), 1u);
    // The price the form opened with is still there, so a new estimate can be saved without the
    // organization's defaults.
    EXPECT_EQ(h.fakes.saves.front().items.front().unitPrice, Money::fromInt(85));
  }
  // An edit whose defaults failed never read its estimate, and does not write over it.
  EditorHarness edit;
  edit.fakes.pricebookFailure = failure;
  edit.open("/create-estimate?estimateId=9");
  EXPECT_TRUE(edit.fakes.estimatesRead.empty());
  edit.waitOutSnackBar();
  // The form now holds only its opening values. Saving them under id 9 would replace the stored
  // estimate with them, so the save is refused.
  edit.save();
  EXPECT_EQ(edit.t.snackBarText(),
            "This estimate did not load, so saving would overwrite it. Go back and open it again.");
  // No client is set here either, so a picker that stays closed shows that the check for a loaded
  // estimate comes before the check for a client.
  EXPECT_EQ(edit.fakes.pickerOpened, 0);
  EXPECT_TRUE(edit.fakes.saves.empty());
}

TEST(CreateEstimateWidgetTest, AnEditSavedBeforeItsEstimateHasLoadedIsRefused) {
  EditorHarness h;
  // The unanswered rate holds the loading sequence ahead of the estimate's read.
  h.fakes.rate = std::make_shared<base::Completer<Money>>();
  // A client is given in the route, so the refusal below cannot be put down to a missing one.
  h.open("/create-estimate?estimateId=9&clientId=3");
  ASSERT_TRUE(h.fakes.estimatesRead.empty());  // still on the defaults
  h.save();
  EXPECT_EQ(h.t.snackBarText(),
            "This estimate did not load, so saving would overwrite it. Go back and open it again.");
  EXPECT_TRUE(h.fakes.saves.empty());

  h.waitOutSnackBar();
  // Lets the sequence go on to the estimate. The same editor can then save, because the earlier
  // refusal was tied to the missing load and does not last.
  h.fakes.rate->complete(Money::fromInt(95));
  h.settle();
  EXPECT_EQ(h.fakes.estimatesRead, std::vector<std::int64_t>{9});
  h.save();
  ASSERT_EQ(h.fakes.saves.size(), 1u);
  EXPECT_EQ(h.fakes.saves.front().estimateId, 9);
  EXPECT_EQ(h.fakes.saves.front().items.front().description, "Labor - Diagnostics");
}

// Thirty days counted as 30 × 24 hours would come out an hour short across the clock change:
// midnight on 20 October would lead to 23:00 on 18 November. Counted by the calendar, 11 days
// reach 31 October and 19 more reach 19 November.
TEST(CreateEstimateWidgetTest, TheDefaultValidityIsThirtyCalendarDaysAcrossAClockChange) {
  const char* saved = std::getenv("TZ");
  // Copied into a string at once, since the pointer from getenv may no longer be valid after
  // setenv.
  const std::optional<std::string> savedTz =
      saved ? std::optional<std::string>(saved) : std::nullopt;
  setenv("TZ", "America/New_York", 1);
  // Makes the C library take up the changed TZ before the editor works out any local date.
  tzset();
  {
    EditorHarness h;
    // 20 October 2026 at noon in New York; the clocks go back on 1 November.
    h.t.clock().setUtcMicros(base::DateTime::utc(2026, 10, 20, 16).microsecondsSinceEpoch());
    // Opened only after the clock is set, because the default date is counted from the tester's
    // current time. 16:00 UTC is noon in New York while summer time, UTC-4, still applies.
    h.open("/create-estimate?clientId=3");
    h.t.tap(byKey(ValueKey("estimate-valid-until")));
    h.settle();
    // Confirms the date the picker opened on, so what is shown and saved is the default itself.
    h.t.tap(text("OK"));
    h.settle();
    EXPECT_TRUE(h.shows("Nov 19, 2026"));
    h.save();
    ASSERT_EQ(h.fakes.saves.size(), 1u);
    // Also checks the time: the value is local midnight at the start of the 19th, not merely some
    // hour of that day.
    EXPECT_EQ(h.fakes.saves.front().validUntil, base::DateTime::local(2026, 11, 19));
  }
  // TZ belongs to the whole process, so it is put back for the tests that run later. A variable
  // that was not set is removed again, since an empty one is not the same as none.
  if (savedTz) {
    setenv("TZ", savedTz->c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

}  // namespace
}  // namespace app
