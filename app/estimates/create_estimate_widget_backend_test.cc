// The estimate editor headless on the app's router against the local backend, signed in as an
// organization's owner: a new estimate at the organization's rate opens its detail in the
// editor's place, an edit is stored and closes the editor, and an accepted estimate refuses the
// save while the form keeps what was typed.
#include "app/estimates/create_estimate_widget.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/estimates/create_estimate_services.h"
#include "app/services/estimates/tiered_estimate_service.h"
#include "app/services/testing/organization_backend_test.h"
#include "app/wexloom/nav/router_test_support.h"
#include "engine/router/router.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {
namespace {

using namespace ui;
using namespace ui::find;

// Each test starts with one client, Ann Lee, in the signed-in owner's organization and a router
// whose bottom route is /estimates. The tests work the editor through widget keys on h_ and then
// read the tables directly with sql, so a check on stored data does not depend on what the screen
// shows.
class CreateEstimateBackendTest : public testing::OrganizationBackendTest {
 protected:
  void SetUp() override {
    OrganizationBackendTest::SetUp();
    // A skip or a fatal failure in the base SetUp only returns from that function. Without this
    // check the inserts below would run without the organization they need.
    if (IsSkipped() || HasFatalFailure()) return;
    clientId_ = idOf(
        "insert into public.clients (organization_id, client_id, first_name, last_name) "
        "values ($1::uuid, 'C-1', 'Ann', 'Lee') returning id",
        {orgId_});
    // The rate is set before any editor opens, because the opening line takes its price from it.
    // 95 also differs from the 85.00 the form shows until a rate has arrived, so a price of 95.00
    // proves that this row was read.
    sql("update public.organizations set default_hourly_rate = 95 where id = $1::uuid", {orgId_});
    h_ = std::make_unique<testing::RouterHarness>("/estimates");
    h_->settle();
  }
  void TearDown() override {
    // The harness goes first, so no widget or route is still alive when the base class takes down
    // the backend session.
    h_.reset();
    OrganizationBackendTest::TearDown();
  }

  // Puts the editor on top of the current stack and returns once its loads are through. The
  // location has to lead to Ann Lee, either by clientId or by an estimate of hers, or the wait
  // never sees the name.
  void open(const std::string& location) {
    (void)h_->router->push(location);
    // The client's name is the last step of the loading sequence.
    h_->t.pumpUntil([&] { return h_->t.exists(text("Ann Lee")); }, "the editor's loads");
    h_->settle();
  }
  // Lines count from 0. Keys such as "line-price" occur in every line, so the field is looked up
  // beneath its own line's key.
  Finder lineField(int line, const char* key) {
    return descendant(byKey(ValueKey("estimate-line-" + std::to_string(line))),
                      byKey(ValueKey(key)));
  }
  // The button can lie below the visible part of the form, so it is scrolled into view before the
  // tap. The method does not wait for the save to finish; the caller does.
  void save() {
    h_->t.ensureVisible(byKey(ValueKey("estimate-save")));
    h_->t.tap(byKey(ValueKey("estimate-save")));
  }
  // Waits until done holds; a snack bar meanwhile is a failure to show.
  void waitFor(const std::function<bool()>& done, const std::string& what) {
    // Stopping on a snack bar as well makes a refused save fail at once with its message instead
    // of waiting for a timeout. done is then asked again to tell which of the two ended the wait.
    h_->t.pumpUntil([&] { return done() || !h_->t.snackBarText().empty(); }, what);
    ASSERT_TRUE(done()) << what << ": " << h_->t.snackBarText() << " saving "
                        << h_->t.exists(text("Saving…"));
  }
  std::vector<std::string> stack() const { return h_->stack(); }
  // Ordered by id, so row 0 is the oldest estimate. Ids come back as strings, which is why the
  // tests compare them with std::to_string values.
  base::Json estimates() {
    return sql(
        "select id, client_id, title, description, notes, access_notes, status, job_id, "
        "estimate_number from public.estimates where organization_id = $1::uuid order by id",
        {orgId_});
  }
  base::Json items(const std::string& estimateId) {
    // The numeric columns are cast to text and the tests parse them with std::stod, so the number
    // of stored decimals does not matter.
    return sql(
        "select description, quantity::text, unit_price::text, sort_order from "
        "public.estimate_items where estimate_id = $1::bigint order by sort_order",
        {estimateId});
  }

  std::int64_t clientId_ = 0;
  std::unique_ptr<testing::RouterHarness> h_;
};

TEST_F(CreateEstimateBackendTest, ANewEstimateIsStoredAndItsDetailTakesTheEditorsPlace) {
  open("/create-estimate?clientId=" + std::to_string(clientId_));
  EXPECT_EQ(h_->field(lineField(0, "line-description")), "Labor");
  EXPECT_EQ(h_->field(lineField(0, "line-qty")), "1");
  EXPECT_EQ(h_->field(lineField(0, "line-price")), "95.00");
  // The outer spaces are there to be trimmed: the row must hold "Furnace swap".
  h_->type("estimate-title", " Furnace swap ");
  h_->type("estimate-description", "Replace the furnace");
  h_->type("estimate-access-notes", "Gate code 4781");
  save();
  // A size of 2 shows that the detail replaced the editor; pushed on top of it, the stack would
  // hold 3. The size is tested first because stack()[1] needs a second entry.
  waitFor([&] { return stack().size() == 2 && stack()[1].starts_with("/estimate-detail"); },
          "the save");
  const base::Json rows = estimates();
  ASSERT_EQ(rows.size(), 1u);
  const std::string id = rows[0]["id"].get<std::string>();
  EXPECT_EQ(stack(), (std::vector<std::string>{"/estimates", "/estimate-detail?estimateId=" + id}));
  EXPECT_EQ(rows[0]["client_id"], std::to_string(clientId_));
  EXPECT_EQ(rows[0]["title"], "Furnace swap");
  EXPECT_EQ(rows[0]["description"], "Replace the furnace");
  // For an estimate without tiers the description is written to notes as well.
  EXPECT_EQ(rows[0]["notes"], "Replace the furnace");
  EXPECT_EQ(rows[0]["access_notes"], "Gate code 4781");
  EXPECT_EQ(rows[0]["status"], "draft");
  EXPECT_FALSE(rows[0]["job_id"].is_null()) << "the estimate gets its linked job";
  const base::Json lines = items(id);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["description"], "Labor");
  EXPECT_EQ(std::stod(lines[0]["unit_price"].get<std::string>()), 95.0);
}

TEST_F(CreateEstimateBackendTest, AnEditIsStoredAndClosesTheEditorAndAnAcceptedOneIsRefused) {
  open("/create-estimate?clientId=" + std::to_string(clientId_));
  h_->type("estimate-title", "First title");
  save();
  h_->t.pumpUntil(
      [&] {
        return estimates().size() == 1 && stack().size() == 2 &&
               stack()[1].starts_with("/estimate-detail");
      },
      "the first save");
  const std::string id = estimates()[0]["id"].get<std::string>();
  // Leaves the detail, so the stack is back to /estimates alone and the later size checks start
  // from 1.
  h_->router->pop();
  h_->settle();

  // A deposit and a host vehicle chosen elsewhere are kept through the edit.
  sql("update public.estimates set deposit_type = 'percent', deposit_percent = 40, "
      "host_vehicle = '{\"included\": true, \"kind\": \"truck\", \"disclaimer\": "
      "\"Customer unit only\"}' where id = $1::bigint",
      {id});
  open("/create-estimate?estimateId=" + id);
  EXPECT_TRUE(h_->t.exists(text("Edit Estimate")));
  EXPECT_EQ(h_->field("estimate-title"), "First title");
  EXPECT_EQ(h_->field(lineField(0, "line-price")), "95.00");
  h_->type("estimate-title", "Second title");
  h_->type("estimate-dispatcher-notes", "Call before coming");
  save();
  waitFor([&] { return stack().size() == 1; }, "the edit to close");
  EXPECT_EQ(stack(), std::vector<std::string>{"/estimates"});
  EXPECT_EQ(estimates()[0]["title"], "Second title");
  // Still one row: saving an edit must not add its lines to those already stored.
  EXPECT_EQ(items(id).size(), 1u);
  const base::Json kept =
      sql("select deposit_type, deposit_percent::text, host_vehicle->>'kind' as kind, "
          "host_vehicle->>'disclaimer' as disclaimer from public.estimates where id = $1::bigint",
          {id});
  EXPECT_EQ(kept[0]["deposit_type"], "percent");
  EXPECT_EQ(std::stod(kept[0]["deposit_percent"].get<std::string>()), 40.0);
  EXPECT_EQ(kept[0]["kind"], "truck");
  EXPECT_EQ(kept[0]["disclaimer"], "Customer unit only");

  // Accepted meanwhile: the save is refused and nothing typed is lost.
  sql("update public.estimates set status = 'Accepted' where id = $1::bigint", {id});
  // An accepted estimate still opens and can be typed into; the refusal comes only with the save.
  open("/create-estimate?estimateId=" + id);
  h_->type("estimate-title", "Third title");
  h_->type(lineField(0, "line-description"), "Labor - Diagnostics");
  save();
  // Here the snack bar is the expected result, so waitFor, which treats one as a failure, cannot
  // be used.
  h_->t.pumpUntil([&] { return !h_->t.snackBarText().empty(); }, "the refusal");
  EXPECT_EQ(h_->t.snackBarText(),
            "Bad state: This estimate is accepted and can no longer be edited.");
  EXPECT_EQ(stack(), (std::vector<std::string>{"/estimates", "/create-estimate?estimateId=" + id}));
  EXPECT_EQ(h_->field("estimate-title"), "Third title");
  EXPECT_EQ(h_->field(lineField(0, "line-description")), "Labor - Diagnostics");
  // Neither the estimate row nor its line has changed, so the refusal left no half-written edit
  // behind.
  EXPECT_EQ(estimates()[0]["title"], "Second title");
  EXPECT_EQ(items(id)[0]["description"], "Labor");
}

TEST_F(CreateEstimateBackendTest, ATieredEstimateEditedHereKeepsItsMarkerBandsAndAmount) {
  const auto tierLine = [](const char* description, double price) {
    DocumentLineInput l;
    l.description = description;
    l.quantity = Money::fromInt(1);
    l.unitPrice = Money::fromDouble(price);
    return l;
  };
  // The tiers come to 100 for good, 150 + 50 = 200 for better and 400 for best. Blocks until the
  // service has returned the new id.
  const std::int64_t id = supabase::testing::wait(
      TieredEstimateService::instance().createTieredEstimate(
          clientId_, std::nullopt, "Back gate",
          {{"good", "Basic"}, {"better", "Plus"}, {"best", "Max"}},
          {{EstimateTier::good, TierItems{{tierLine("g1", 100)}}},
           {EstimateTier::better, TierItems{{tierLine("b1", 150), tierLine("b2", 50)}}},
           {EstimateTier::best, TierItems{{tierLine("x1", 400)}}}},
          std::nullopt));
  const std::string idText = std::to_string(id);
  // Read before the edit and compared whole afterwards, since the tier names are kept inside notes
  // and a plain description written there would lose them.
  const std::string marker = estimates()[0]["notes"];
  open("/create-estimate?estimateId=" + idText);
  EXPECT_EQ(h_->field("estimate-description"), "Back gate");
  h_->type("estimate-title", "Roof options");
  save();
  waitFor([&] { return stack().size() == 1; }, "the edit to close");
  const base::Json row = estimates()[0];
  EXPECT_EQ(row["title"], "Roof options");
  EXPECT_EQ(row["notes"], marker);
  // The amount stays at the good tier's 100. Adding up all the lines the editor holds would give
  // 700.
  EXPECT_EQ(value("select amount::text from public.estimates where id = $1::bigint", {idText}),
            "100");
  // Each tier has its own band of sort orders: good from 0, better from 100, best from 200, so the
  // second better line is 100 + 1 = 101. In SQL a null tier_key makes the whole joined text null,
  // so a line that lost its tier cannot match.
  const base::Json lines =
      sql("select description || '|' || sort_order || '|' || tier_key as l from "
          "public.estimate_items where estimate_id = $1::bigint order by sort_order",
          {idText});
  std::vector<std::string> stored;
  for (const auto& l : lines) stored.push_back(l["l"]);
  EXPECT_EQ(stored, (std::vector<std::string>{"g1|0|good", "b1|100|better", "b2|101|better",
                                              "x1|200|best"}));
}

}  // namespace
}  // namespace app
