// The expense receipts screen headless against the local backend: a trip started and chosen, two
// photos and a scanned code on a receipt of an earlier day, the trip submitted, a loose receipt
// approved on the spot, the review menus an owner sees and a technician does not, and a first
// load that fails and is tried again.
#include "app/expenses/expense_receipt_list_widget.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/services/accounting/qbo_auto_sync_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "engine/testing/form_sweep.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {
namespace {

using namespace ui;
using namespace ui::find;
using base::Json;

// A test may set load_ first, then calls open() and works the screen through its keys. Outcomes
// are checked twice: in the texts the screen shows, and in the rows the backend holds, read with
// value() and receipts().
class ExpenseScreenTest : public testing::OwnerBackendTest {
 protected:
  ExpenseScreenTest() : OwnerBackendTest({.tag = "expense-screen", .organization = "Trips Co"}) {}

  // Copies load_ as it stands at the call, so a test that wants its own first read must set it
  // before open(). capture is left out and stays empty; the tests add photos through pickImages.
  ExpenseScreenHooks hooks() {
    return {.pickImages =
                [] {
                  // Each pick brings two pictures, which the photo counts in the tests rest on.
                  // The space after \xd8 is needed: "f" and "b" are hex digits, and without it
                  // they would be read as part of the escape.
                  return base::Future<std::vector<ExpenseReceiptImage>>::ready(
                      {{"\xff\xd8 front", "front.jpg"}, {"\xff\xd8 back", "back.jpg"}});
                },
            .scan =
                [](BuildContext&) {
                  return base::Future<std::optional<std::string>>::ready("0123456789012");
                },
            .load = load_};
  }
  void open() {
    t_.setWindowSize({900, 2400});
    t_.pumpWidget(App({.home = make<ExpenseReceiptListWidget>(hooks())}));
    // Either key ends the wait, so open() also returns when the first load fails and the screen
    // offers a retry instead of the list.
    t_.pumpUntil([&] { return t_.exists(byKey(ValueKey("expense-list"))) ||
                              t_.exists(byKey(ValueKey("expense-retry"))); },
                 "the first load");
    t_.pumpAndSettle();
  }
  void tapKey(const std::string& key) {
    t_.ensureVisible(byKey(ValueKey(key)));
    t_.tap(byKey(ValueKey(key)));
    t_.pumpAndSettle();
  }
  void type(const char* key, const std::string& text) {
    t_.ensureVisible(byKey(ValueKey(key)));
    t_.enterText(byKey(ValueKey(key)), text);
    t_.pumpAndSettle();
  }
  // Taps and waits for the notice that ends the action.
  std::string noticeAfter(const std::string& key) {
    // No notice may be showing at this point, or the wait below would end at once with the old
    // text.
    tapKey(key);
    t_.pumpUntil([&] { return !t_.snackBarText().empty(); }, "the notice after " + key);
    t_.pumpAndSettle();
    const std::string shown = t_.snackBarText();
    // The text is already copied, so the clock can move on ten seconds to let the notice go before
    // the next action is tried.
    t_.pump(std::chrono::seconds(10));
    t_.pumpAndSettle();
    return shown;
  }
  // Joins the text of every Text under the key, in the order found; nothing found gives an empty
  // string.
  std::string label(const char* key) {
    std::string out;
    for (Element* e : t_.findAll(descendant(byKey(ValueKey(key)), byKind("Text"))))
      out += static_cast<RenderElement*>(e)->propsAs<RawTextProps>()->text;
    return out;
  }
  // Empty when the field shows no error, so the result can also serve as a yes or no, as the
  // number sweep uses it.
  std::optional<std::string> errorUnder(const char* key) {
    return t_.props<EditableTextProps>(descendant(byKey(ValueKey(key)), byKind("EditableText")))
        .decoration.errorText;
  }
  // Ordered by id, so the first receipt filed is at 0 and the newest at the back. jsonb_agg over
  // no rows gives null; coalesce turns that into an empty array, so size() is 0 before anything is
  // saved.
  Json receipts() {
    return Json::parse(value(
        "select coalesce(jsonb_agg(to_jsonb(r) order by id), '[]')::text from "
        "public.expense_receipts r where organization_id = $1::uuid",
        {org_}));
  }

  WidgetTester t_;
  // Empty unless a test sets it, and then the screen does its real first read.
  std::function<base::Future<ExpenseLists>()> load_;
};

TEST_F(ExpenseScreenTest, ATripWithPhotosOfAnEarlierDayIsFiledAndSubmitted) {
  open();
  EXPECT_TRUE(t_.exists(text("No open trip or project yet.")));
  EXPECT_EQ(label("expense-save"), "Submit for reimbursement");

  tapKey("expense-new-report");
  // Creating without a name is refused and the dialog stays open, so the name below goes into the
  // same dialog.
  tapKey("report-create");
  EXPECT_TRUE(t_.exists(text("Name this trip or project.")));
  // The spaces around the name are there to be trimmed: the screen must show "October trip." with
  // none before the full stop.
  type("report-name", " October trip ");
  tapKey("report-create");
  // The loose chip is there only while a report is open to choose instead, so its arrival shows
  // that the new trip has reached the screen.
  t_.pumpUntil([&] { return t_.exists(byKey(ValueKey("expense-chip-loose"))); }, "the new trip");
  t_.pumpAndSettle();
  EXPECT_TRUE(t_.exists(text("This receipt goes on October trip.")));
  EXPECT_EQ(label("expense-save"), "Add to report");

  type("expense-amount", "12.50");
  type("expense-merchant", " Hardware Hut ");
  tapKey("expense-upload");
  EXPECT_EQ(label("expense-upload"), "2 photos");
  // Index 1 is the second of two photos. Taking it off leaves 1, and the next pick adds its 2 to
  // that, giving 3: a pick appends and does not replace.
  tapKey("expense-photo-remove-1");
  EXPECT_EQ(label("expense-upload"), "1 photo");
  tapKey("expense-upload");
  EXPECT_EQ(label("expense-upload"), "3 photos");
  tapKey("expense-scan");
  EXPECT_EQ(label("expense-scan"), "0123456789012");
  // An earlier day: the tester's clock reads 1 January 2026.
  tapKey("expense-date");
  // One step back from January 2026 is December 2025, so day 24 must be stored as 2025-12-24.
  t_.tap(icon(Icons::chevron_left.codePoint));
  t_.pumpAndSettle();
  t_.tap(text("24"));
  t_.tap(text("OK"));
  t_.pumpAndSettle();
  EXPECT_EQ(noticeAfter("expense-save"),
            "Added to October trip. Submit the report when every receipt is on it.");
  Json stored = receipts();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]["expense_date"], "2025-12-24");
  // A receipt on an open report waits as a draft until the report itself is submitted.
  EXPECT_EQ(stored[0]["status"], "draft");
  EXPECT_EQ(stored[0]["merchant_name"], "Hardware Hut");
  EXPECT_EQ(stored[0]["barcode_scanned"], "0123456789012");
  EXPECT_EQ(value("select count(*)::text from public.expense_receipt_images where receipt_id = "
                  "$1::bigint",
                  {stored[0]["id"].dump()}),
            "3");
  // Saving clears the form, so the button no longer counts the three photos just filed.
  EXPECT_EQ(label("expense-upload"), "Upload");
  EXPECT_TRUE(t_.exists(text("Hardware Hut \u00b7 $12.50 \u00b7 3 photos")));

  const std::string report = value(
      "select id::text from public.expense_reports where organization_id = $1::uuid", {org_});
  EXPECT_EQ(noticeAfter("expense-submit-report-" + report),
            "Report auto-approved (under the limit).");
  // The only open report is now submitted, so there is nothing left to choose between and the
  // chips are gone.
  EXPECT_FALSE(t_.exists(byKey(ValueKey("expense-chip-loose"))));
  EXPECT_TRUE(t_.exists(textContaining("Trip \u00b7 $12.50 \u00b7 approved")));
  // The approval asked the accounting sync for a push; it ends before the backend goes.
  supabase::testing::wait(QboAutoSyncService::instance().debouncedRun());
  t_.pumpAndSettle();
  EXPECT_TRUE(t_.takeErrors().empty());
}

// Three amounts reach three outcomes: 40 is approved on the spot, 120 waits for a review, and 300
// waits for the owner's.
TEST_F(ExpenseScreenTest, LooseReceiptsAndWhoMayReviewThem) {
  open();
  type("expense-amount", "0");
  tapKey("expense-save");
  EXPECT_EQ(errorUnder("expense-amount"), "Enter a valid amount.");
  // The zero was refused before anything was written, so the ids read further down belong to the
  // three good amounts alone.
  EXPECT_EQ(receipts().size(), 0u);
  type("expense-amount", "40");
  EXPECT_EQ(noticeAfter("expense-save"), "Expense auto-approved (under the limit).");
  type("expense-amount", "120");
  EXPECT_EQ(noticeAfter("expense-save"), "Expense submitted for reimbursement.");
  type("expense-amount", "300");
  EXPECT_EQ(noticeAfter("expense-save"), "Expense submitted \u2014 owner approval required.");
  const Json stored = receipts();
  ASSERT_EQ(stored.size(), 3u);
  // By order of filing, 1 is the 120 receipt and 2 the 300 one. dump() gives the id as the text
  // used in the row and menu keys.
  const std::string manager = stored[1]["id"].dump(), owner = stored[2]["id"].dump();
  EXPECT_FALSE(t_.exists(byKey(ValueKey("expense-receipt-menu-" + stored[0]["id"].dump()))));
  EXPECT_TRUE(t_.exists(textContaining("submitted \u00b7 owner approval")));

  // The owner approves from the menu; a technician sees no menu at all.
  tapKey("expense-receipt-menu-" + manager);
  t_.tap(text("Approve").last());
  // The menu goes once the receipt is no longer up for review, so the row is read only after the
  // approval has come through.
  t_.pumpUntil([&] { return !t_.exists(byKey(ValueKey("expense-receipt-menu-" + manager))); },
               "the approval");
  EXPECT_EQ(receipts()[1]["status"], "approved");
  signInMember("expense-tech", "technician");
  // The new key makes this a fresh screen with its own state and load, now under the technician's
  // sign-in, rather than the owner's screen kept on.
  t_.pumpWidget(App({.home = make<ExpenseReceiptListWidget>(hooks(), Key(ValueKey("tech")))}));
  t_.pumpUntil([&] { return t_.exists(byKey(ValueKey("expense-list"))); }, "the technician's load");
  t_.pumpAndSettle();
  // The row itself is there, so the missing menu below is due to the role and not to a missing
  // receipt.
  EXPECT_TRUE(t_.exists(byKey(ValueKey("expense-receipt-" + owner))));
  EXPECT_FALSE(t_.exists(byKey(ValueKey("expense-receipt-menu-" + owner))));
}

// The expense forms' number fields, each given "ten", "-1", "0" and nothing.
TEST_F(ExpenseScreenTest, TheExpenseFormsStoreANumberAsTypedOrRefuseItUnderItsField) {
  std::size_t before = 0;
  int opened = 0;
  open();
  const ui::testing::SweepScreen receipt{
      .name = "new expense",
      .fields = {"Amount"},
      .open =
          [&]() -> WidgetTester& {
            // The count before the case is typed; saved compares against it to tell a stored
            // receipt from a refused one.
            before = receipts().size();
            // A screen of its own each case, nothing typed yet.
            t_.pumpWidget(App({.home = make<ExpenseReceiptListWidget>(
                                   hooks(), Key(ValueKey("sweep-" + std::to_string(++opened))))}));
            t_.pumpUntil([&] { return t_.exists(byKey(ValueKey("expense-list"))); }, "the load");
            t_.pumpAndSettle();
            return t_;
          },
      .save =
          [&](WidgetTester&) {
            tapKey("expense-save");
            // A stored amount ends in a notice and a refused one in an error under the field, so
            // either must end the wait.
            t_.pumpUntil(
                [&] { return !t_.snackBarText().empty() || errorUnder("expense-amount"); },
                "the save or its refusal");
            t_.pump(std::chrono::seconds(10));
            t_.pumpAndSettle();
          },
      .saved = [&](const std::string&) -> std::optional<ui::testing::SavedNumber> {
        const Json stored = receipts();
        // No new row means the entry was refused. Otherwise the newest row, last by id, holds the
        // number to compare with what was typed.
        if (stored.size() == before) return std::nullopt;
        return ui::testing::SavedNumber{stored.back()["amount"].get<double>()};
      }};
  EXPECT_EQ(ui::testing::sweepProblems(ui::testing::sweepNumberFields(receipt)),
            std::vector<std::string>{});
}

TEST_F(ExpenseScreenTest, AProjectTakesItsJobAndATripDropsIt) {
  open();
  tapKey("expense-new-report");
  tapKey("report-kind-project");
  EXPECT_FALSE(t_.exists(byKey(ValueKey("report-job")))) << "no jobs loaded";
  tapKey("report-cancel");

  // The job is inserted straight into the table, so the open screen does not know it; a new screen
  // is loaded below to pick it up.
  const std::string job = value(
      "insert into public.jobs (organization_id, job_id, title) values ($1::uuid, "
      "gen_random_uuid()::text, 'Kitchen remodel') returning id::text",
      {org_});
  t_.pumpWidget(App({.home = make<ExpenseReceiptListWidget>(hooks(), Key(ValueKey("jobs")))}));
  t_.pumpUntil([&] { return t_.exists(byKey(ValueKey("expense-list"))); }, "the load with a job");
  t_.pumpAndSettle();
  // The job is chosen before the optional switch back to a trip, so the second report proves that
  // a job already picked is dropped and not just hidden.
  const auto newReport = [&](const std::string& name, bool backToTrip) {
    tapKey("expense-new-report");
    type("report-name", name);
    tapKey("report-kind-project");
    tapKey("report-job");
    t_.tap(text("Kitchen remodel").last());
    t_.pumpAndSettle();
    if (backToTrip) tapKey("report-kind-trip");
    EXPECT_EQ(t_.exists(byKey(ValueKey("report-job"))), !backToTrip);
    tapKey("report-create");
    // A new report becomes the chosen one, so this line with its name shows that it was created.
    t_.pumpUntil([&] { return t_.exists(text("This receipt goes on " + name + ".")); }, name);
    t_.pumpAndSettle();
  };
  newReport("Remodel", false);
  newReport("Supply run", true);
  const Json reports = Json::parse(value(
      "select jsonb_agg(jsonb_build_object('title', title, 'kind', kind, 'job', job_id) order by "
      "id)::text from public.expense_reports where organization_id = $1::uuid",
      {org_}));
  // The job's id is pasted in without quotes, so it must come back as a number: the row's id, not
  // the generated text in job_id.
  EXPECT_EQ(reports, Json::parse(R"([{"title": "Remodel", "kind": "project", "job": )" + job +
                                 R"(}, {"title": "Supply run", "kind": "trip", "job": null}])"));
  // A receipt on the project carries its job.
  tapKey("expense-chip-" + value("select min(id)::text from public.expense_reports where "
                                 "organization_id = $1::uuid",
                                 {org_}));
  // Supply run was created last and was the chosen report; the chip with the lowest id has just
  // moved the choice back to Remodel.
  type("expense-amount", "30");
  EXPECT_EQ(noticeAfter("expense-save"),
            "Added to Remodel. Submit the report when every receipt is on it.");
  EXPECT_EQ(receipts()[0]["job_id"].dump(), job);
}

TEST_F(ExpenseScreenTest, AFailedFirstLoadOffersRetry) {
  int calls = 0;
  // Set before open(), which copies it. The first call fails; later ones make the three service
  // reads one after another.
  load_ = [&calls]() -> base::Future<ExpenseLists> {
    if (++calls == 1) throw std::runtime_error("the network is down");
    auto& service = ExpenseReceiptService::instance();
    co_return ExpenseLists{.receipts = co_await service.listReceipts(),
                           .reports = co_await service.listReports(),
                           .jobs = co_await service.listJobs()};
  };
  open();
  EXPECT_TRUE(t_.exists(textContaining("the network is down")));
  tapKey("expense-retry");
  t_.pumpUntil([&] { return t_.exists(byKey(ValueKey("expense-list"))); }, "the second load");
  // The failed read and one retry make two: the screen does not load again by itself.
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(t_.exists(text("No expenses yet.")));
}

}  // namespace
}  // namespace app
