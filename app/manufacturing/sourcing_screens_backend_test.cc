// The part sourcing page and the RFQ screens, headless against the local backend: the search,
// the cheapest part and twins, a tab started afresh, urgency of parts going away, a request made
// without suppliers, quoted prices typed right and wrong, the award's answers and failed loads.
#include <gtest/gtest.h>

#include <string>

#include "app/manufacturing/part_sourcing_screen.h"
#include "app/services/sharing/recorded_shares.h"
#include "app/services/testing/owner_backend_test.h"
#include "app/wexloom/nav/router_test_support.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"

namespace app {
namespace {

using namespace ui;
using app::testing::RouterHarness;

// Runs the sourcing and RFQ pages against a local database, as the signed-in owner of a test
// organization. The tests insert parts, assemblies and suppliers by SQL, drive the pages by widget
// key, and check both what is shown and what was stored. Since the pages load asynchronously, a
// step that depends on the backend waits for a widget or text to appear before going on. The
// failure test points the client at an address that does not answer, then back at the real one, to
// exercise the Retry buttons.
Finder keyed(const std::string& key) { return find::byKey(ValueKey(key)); }

class SourcingScreensTest : public app::testing::OwnerBackendTest {
 protected:
  SourcingScreensTest() : OwnerBackendTest({.tag = "sourcing-screens", .organization = "Buyers"}) {}

  // The extra columns and their values are spliced into the statement as SQL, each with its own
  // leading comma, and must match in number and order: ", cost" with ", 5" sets cost to 5. Returns
  // the new part's id; stoll throws if no id came back.
  std::int64_t part(const std::string& number, const std::string& extra = "",
                    const std::string& values = "") {
    return std::stoll(value("insert into public.parts (organization_id, part_number, is_active" +
                                extra + ") values ($1::uuid, $2, true" + values +
                                ") returning id::text",
                            {org_, number}));
  }
  // The finder's own description labels the wait, so a timeout tells which widget was missing.
  void until(RouterHarness& h, const Finder& f) {
    h.t.pumpUntil([&] { return h.t.exists(f); }, f.description);
  }
  // Opens the RFQ menu and taps the last text that matches, in case the label is found more than
  // once.
  void choose(RouterHarness& h, const std::string& item) {
    h.tapKey("rfq-menu");
    h.t.tap(find::text(item).last());
    h.settle();
  }
  // Table and column become part of the SQL, while the id is bound as a parameter. A null column
  // reads as an empty string, which the check on a price not yet quoted relies on.
  std::string col(const std::string& table, const std::string& id, const std::string& column) {
    return value("select " + column + "::text from public." + table + " where id = $1::bigint", {id});
  }
};

TEST_F(SourcingScreensTest, CompareSearchesAddsAndStartsAfresh) {
  // The first two numbers differ only in a dash against a space, which is enough to make them
  // possible duplicates. Only the first has a price.
  const std::int64_t priced = part("VLV-100", ", cost", ", 5");
  const std::int64_t twin = part("VLV 100");
  const std::int64_t unpriced = part("VLV-200");
  RouterHarness h;
  h.go("/part-sourcing");
  until(h, keyed("sourcing-search"));
  until(h, find::text("Possible duplicates"));

  // The leading space does not count towards the length, so this is still one character and starts
  // no search.
  h.type("sourcing-search", " V");
  h.settle();
  EXPECT_FALSE(h.t.exists(keyed("sourcing-result-" + std::to_string(priced))));
  h.type("sourcing-search", "VLV-2");
  until(h, keyed("sourcing-result-" + std::to_string(unpriced)));
  // Shortening the text must also remove the results already on screen, not just skip a new
  // search.
  h.type("sourcing-search", "V");
  h.settle();
  EXPECT_FALSE(h.t.exists(keyed("sourcing-result-" + std::to_string(unpriced))))
      << "one character clears the results";

  h.type("sourcing-search", "VLV-2");
  until(h, keyed("sourcing-result-" + std::to_string(unpriced)));
  h.tapKey("sourcing-result-" + std::to_string(unpriced));
  until(h, keyed("sourcing-card-" + std::to_string(unpriced)));
  // Adding a part empties the search field, ready for the next one.
  EXPECT_EQ(h.field("sourcing-search"), "");
  EXPECT_TRUE(h.shows("No price on file"));
  EXPECT_FALSE(h.t.exists(keyed("sourcing-cheapest"))) << "one part is nobody's cheapest";

  // With a second part to compare, the cheapest mark can appear. It goes to the part with a price;
  // a missing price does not count as zero.
  h.type("sourcing-search", "VLV-1");
  until(h, keyed("sourcing-result-" + std::to_string(priced)));
  h.tapKey("sourcing-result-" + std::to_string(priced));
  until(h, keyed("sourcing-card-" + std::to_string(priced)));
  EXPECT_TRUE(h.t.exists(find::descendant(keyed("sourcing-card-" + std::to_string(priced)),
                                          keyed("sourcing-cheapest"))));
  EXPECT_TRUE(h.shows("2 parts"));
  const Finder twinLink = keyed("sourcing-twin-" + std::to_string(twin));
  ASSERT_TRUE(h.t.exists(find::descendant(keyed("sourcing-card-" + std::to_string(priced)), twinLink)));
  EXPECT_TRUE(h.shows("Might be the same part as VLV 100"));
  // The link adds the twin to the comparison, and the twin's card then links back to the first
  // part.
  h.tapKey("sourcing-twin-" + std::to_string(twin));
  until(h, keyed("sourcing-card-" + std::to_string(twin)));
  h.tapKey("sourcing-twin-" + std::to_string(priced));  // already compared: no second card
  EXPECT_EQ(h.t.count(keyed("sourcing-card-" + std::to_string(priced))), 1u);

  h.t.tap(find::text("Going away"));
  h.settle();
  until(h, find::text("Nothing you build depends on a part that is going away."));
  // Coming back builds the tab anew, so the parts compared before are gone.
  h.t.tap(find::text("Compare"));
  h.settle();
  until(h, keyed("sourcing-search"));
  EXPECT_FALSE(h.t.exists(keyed("sourcing-card-" + std::to_string(priced))))
      << "the tab starts afresh";
}

TEST_F(SourcingScreensTest, PartsGoingAwayAreUrgentAt120DaysNot121) {
  // Three cases around the limit: 120 days left is urgent, 121 is not, and a date already passed
  // is not urgent either once a replacement is on file.
  const std::int64_t soon =
      part("EOL-120", ", lifecycle_status, last_time_buy_date", ", 'end_of_life', current_date + 120");
  const std::int64_t later =
      part("EOL-121", ", lifecycle_status, last_time_buy_date", ", 'end_of_life', current_date + 121");
  // Takes the id of the part above as its replacement, so that part must be inserted first.
  const std::int64_t passed =
      part("OBS-3", ", lifecycle_status, last_time_buy_date, replacement_part_id",
           ", 'obsolete', current_date - 3, " + std::to_string(later));
  // The tab lists parts that something built depends on, so the three parts need an assembly that
  // uses them.
  const std::string bom = value(
      "insert into public.assembly_boms (organization_id, name) values ($1::uuid, 'Trailer') "
      "returning id::text",
      {org_});
  for (std::int64_t p : {soon, later, passed})
    sql("insert into public.assembly_bom_lines (bom_id, part_id, quantity) values ($1::bigint, "
        "$2::bigint, 1)",
        {bom, std::to_string(p)});
  RouterHarness h;
  h.go("/part-sourcing");
  h.t.tap(find::text("Going away"));
  h.settle();
  until(h, keyed("exposure-header"));
  // Counts only the part at 120 days: the second is a day outside the limit and the third has its
  // replacement.
  EXPECT_EQ(h.t.props<RawTextProps>(keyed("exposure-header")).text, "1 need a replacement chosen");
  EXPECT_TRUE(h.t.exists(keyed("exposure-urgent-" + std::to_string(soon))));
  EXPECT_FALSE(h.t.exists(keyed("exposure-urgent-" + std::to_string(later))));
  EXPECT_FALSE(h.t.exists(keyed("exposure-urgent-" + std::to_string(passed)))) << "replacement on file";
  EXPECT_TRUE(h.shows("End of life announced · 120 days to last buy"));
  EXPECT_TRUE(h.shows("Obsolete · last buy passed 3 days ago"));
  EXPECT_TRUE(h.shows("1 product affected, across 1 assembly"));
}

TEST_F(SourcingScreensTest, ARequestWithoutSuppliersIsQuotedAndItsAwardRefused) {
  RouterHarness h;
  h.go("/purchase-rfqs");
  until(h, find::text("No RFQs yet. Create one to quote vendors."));
  h.tapKey("rfq-add");
  until(h, keyed("rfq-description"));
  // The spaces around both entries must be dropped: the description is stored as "Hinge pin" and
  // the quantity reads as 3.0.
  h.type("rfq-description", " Hinge pin ");
  h.type("rfq-qty", " 3 ");
  h.tapKey("rfq-create");
  until(h, find::text("Status: draft"));
  EXPECT_TRUE(h.shows("No supplier"));
  EXPECT_TRUE(h.shows("Qty 3.0"));
  const std::string rfq = value(
      "select id::text from public.purchase_rfqs where organization_id = $1::uuid", {org_});
  // Creating the request opens its own page, whose path ends in the new id.
  EXPECT_EQ(h.stack().back(), "/purchase-rfqs/" + rfq);
  const std::string line =
      value("select id::text from public.purchase_rfq_items where rfq_id = $1::bigint", {rfq});
  EXPECT_EQ(col("purchase_rfq_items", line, "description"), "Hinge pin");

  choose(h, "Award → create PO");
  h.t.pumpUntil([&] { return !h.t.snackBarText().empty(); }, "the award's answer");
  EXPECT_EQ(h.t.snackBarText(), "Bad state: RFQ has no supplier — assign one before awarding.");
  // A later step waits for any snack bar text at all, and this one would satisfy it if it were
  // still up.
  h.waitOutSnackBar();

  // A price it cannot read is refused under the field, the dialog kept open.
  h.tapKey("rfq-quote-" + line);
  h.type("rfq-price", "abc");
  h.tapKey("rfq-price-save");
  EXPECT_TRUE(h.shows("Enter a number."));
  EXPECT_EQ(h.field("rfq-price"), "abc");
  // The refused price must leave no trace: the column is still null and the request has not moved
  // on to quoted.
  EXPECT_EQ(col("purchase_rfq_items", line, "quoted_unit_price"), "");
  EXPECT_EQ(col("purchase_rfqs", rfq, "status"), "draft");

  // One save both stores the price, shown with two decimals as $12.50, and moves the request from
  // draft to quoted.
  h.type("rfq-price", "12.5");
  h.tapKey("rfq-price-save");
  until(h, find::text("Qty 3.0 · quoted $12.50"));
  EXPECT_TRUE(h.shows("Status: quoted"));

  // The supplier is assigned straight in the database, which the open page does not know about
  // yet.
  const std::string supplier = value(
      "insert into public.supplier (organization_id, supplier_name) values ($1::uuid, 'Acme') "
      "returning id::text",
      {org_});
  sql("update public.purchase_rfqs set supplier_id = $2::bigint where id = $1::bigint", {rfq, supplier});
  // This action makes the page read the request again. Waiting for the supplier's name proves that
  // it did before the award is tried a second time.
  choose(h, "Mark sent");
  until(h, find::text("Acme"));
  choose(h, "Award → create PO");
  h.t.pumpUntil([&] { return !h.t.snackBarText().empty(); }, "the award's answer");
  // The order's number is known only after the award, so the expected message is built from the id
  // stored on the request.
  const std::string po = col("purchase_rfqs", rfq, "purchase_order_id");
  EXPECT_EQ(h.t.snackBarText(), "PO #" + po + " created from RFQ.");
  EXPECT_EQ(h.stack().back(), "/purchase-order-detail");

  // A quantity that is no finite number used to be taken as 1: it is refused under the field.
  h.go("/purchase-rfqs");
  until(h, keyed("rfq-add"));
  h.tapKey("rfq-add");
  until(h, keyed("rfq-description"));
  h.type("rfq-description", "Latch");
  // 1e999 is beyond the range of a double, whose largest value is about 1.8e308, so it parses to
  // infinity or fails to parse.
  h.type("rfq-qty", "1e999");
  h.tapKey("rfq-create");
  EXPECT_TRUE(h.shows("Enter a number."));
  // The dialog stays open after the refusal, so the quantity can be corrected and sent without
  // typing the description again.
  EXPECT_TRUE(h.t.exists(keyed("rfq-create")));
  h.type("rfq-qty", "2");
  h.tapKey("rfq-create");
  until(h, find::text("Qty 2.0"));
}

TEST_F(SourcingScreensTest, TheComparisonExportsWhatTheCardsShow) {
  // The description starts with an equals sign, which a spreadsheet would run as a formula.
  const std::int64_t formula = part("SUM-1", ", description, cost", ", '=SUM(A1)', 2.5");
  // Inside namespace app, the name testing means app::testing and not GoogleTest's own namespace.
  testing::RecordedShares recorded;
  WidgetTester t;
  t.setWindowSize({1000, 900});
  // Mounts the screen directly, without the router, so that the recording sink can be passed in
  // and the shared file inspected.
  t.pumpWidget(App({.home = make<PartSourcingScreen>(recorded.sink())}));
  const Finder search = keyed("sourcing-search");
  t.pumpUntil([&] { return t.exists(search); }, "the search field");
  t.enterText(search, "SUM");
  const Finder result = keyed("sourcing-result-" + std::to_string(formula));
  t.pumpUntil([&] { return t.exists(result); }, "the search's result");
  t.tap(result);
  t.pumpUntil([&] { return t.exists(keyed("report-export")); }, "the export action");
  t.tap(keyed("report-export"));
  t.pumpUntil([&] { return !recorded.shares.empty(); }, "the shared file");
  // Only the start of the name is checked, as the rest is not fixed here.
  EXPECT_TRUE(recorded.shares[0].file.name.starts_with("part-comparison-"))
      << recorded.shares[0].file.name;
  // The apostrophe put before the equals sign makes a spreadsheet take the cell as text. The cost
  // of 2.5 appears as 2.50 under Standard cost, and values the part does not have stay empty
  // between their commas.
  EXPECT_EQ(recorded.shares[0].text,
            "Part,Description,Best price,At quantity,Vendor,Lead time (days),Standard cost,"
            "Last paid,On hand,Lifecycle,Last time buy\n"
            "SUM-1,'=SUM(A1),,,,,2.50,,,Active,\n");
}

TEST_F(SourcingScreensTest, AFailedLoadShowsWhyAndRetries) {
  struct Case {
    const char* location;
    const char* retry;
    const char* loaded;
  } cases[] = {{"/purchase-rfqs", "rfq-retry", "No RFQs yet. Create one to quote vendors."},
               {"/purchase-rfqs/0", "rfq-detail-retry", "No lines"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    // The client is redirected before the page is opened, so that its very first load fails.
    SupaLoom::reinitialize(env_->anonKey, "http://127.0.0.1:9");
    RouterHarness h;
    h.go(c.location);
    until(h, keyed(c.retry));
    EXPECT_TRUE(h.t.exists(find::textContaining("Could not load the ")));
    // The client is set up again with the real address, and the owner signs in on it before Retry
    // is tapped; the load needs both.
    SupaLoom::reinitialize(env_->anonKey, env_->url);
    signInOwner();
    h.tapKey(c.retry);
    until(h, find::text(c.loaded));
  }

  // Parts going away never read: why, and Retry, in place of the empty texts.
  SupaLoom::reinitialize(env_->anonKey, "http://127.0.0.1:9");
  RouterHarness h;
  h.go("/part-sourcing");
  h.t.tap(find::text("Going away"));
  h.settle();
  until(h, keyed("exposure-retry"));
  // An empty list and a failed load must not look alike: this text would claim that no part is at
  // risk when none was read.
  EXPECT_FALSE(h.shows("Nothing you build depends on a part that is going away."));
  SupaLoom::reinitialize(env_->anonKey, env_->url);
  signInOwner();
  // Waits until no snack bar is up before tapping Retry.
  h.waitOutSnackBar();
  h.tapKey("exposure-retry");
  until(h, find::text("Nothing you build depends on a part that is going away."));
}

}  // namespace
}  // namespace app
