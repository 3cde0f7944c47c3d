// The forecast and capacity inputs read from the local backend: one organization's build orders,
// estimates, purchases, sales, product lines, goals and change orders; never a second
// organization's rows, though the user belongs to both; long id lists in slices.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/services/plan/plan_capacity_service.h"
#include "app/services/plan/plan_forecast_service.h"
#include "app/services/testing/proxied_owner_backend_test.h"

namespace app {
namespace {

using supabase::testing::wait;

// The helpers write rows straight with SQL, so a test can fill both organizations, while the
// services send their reads through the proxy, whose log requestsTo counts.
class PlanForecastBackendTest : public testing::ProxiedOwnerBackendTest {
 protected:
  PlanForecastBackendTest()
      : ProxiedOwnerBackendTest(
            {.tag = "plan-forecast", .organization = "Forecast Co", .otherOrganization = true}) {}

  void SetUp() override {
    OwnerBackendTest::SetUp();
    // A skip or fatal failure in the base only leaves the base's own SetUp. Without this check the
    // lines below would run against a backend that was never prepared.
    if (IsSkipped() || HasFatalFailure()) return;
    // The settings service is a singleton that outlives each test, so it is told to forget here
    // and again in TearDown. Otherwise settings held for one test's organization could reach the
    // next.
    PlanSettingsService::instance()._forget();
    // Read once from the real clock, so that the rows and the expected values of a test speak of
    // the same year.
    year_ = base::DateTime::now().year();
    // The owner also belongs to the other organization, whose rows the policies then show too.
    sql("insert into public.organization_members (organization_id, user_id, role) values "
        "($1::uuid, $2::uuid, 'member')",
        {otherOrg_, ownerId_});
  }
  void TearDown() override {
    PlanSettingsService::instance()._forget();
    OwnerBackendTest::TearDown();
  }

  // Appends its own "returning", so the statement must be an insert without one and without a
  // closing semicolon.
  std::int64_t id(const std::string& statement, const std::vector<std::string>& params) {
    return std::stoll(value(statement + " returning id::text", params));
  }
  std::string y(int offset = 0) { return std::to_string(year_ + offset); }
  // Extra columns and their values are spliced into the SQL as text. Both strings must start with
  // a comma and list the same number of items. The part is made active unless the caller names
  // is_active, since PostgreSQL rejects a column listed twice.
  std::int64_t part(const std::string& org, const std::string& number,
                    const std::string& extra = "", const std::string& values = "") {
    const bool active = extra.find("is_active") == std::string::npos;
    return id("insert into public.parts (organization_id, part_number" + extra +
                  (active ? ", is_active" : "") + ") values ($1::uuid, $2" + values +
                  (active ? ", true" : "") + ")",
              {org, number});
  }
  std::int64_t supplier(const std::string& org, const std::string& name) {
    return id("insert into public.supplier (organization_id, supplier_name) values ($1::uuid, $2)",
              {org, name});
  }
  // Empty strings for win percent, hours and allowance are stored as null, which differs from 0:
  // an estimate without a win percent is weighed at 0.35. The promised date lies in next year, so
  // it is in the future on whatever day the test runs.
  std::int64_t estimate(const std::string& org, const std::string& status, const std::string& win,
                        const std::string& hours, double amount,
                        const std::string& allowance = "") {
    return id(
        "insert into public.estimates (organization_id, amount, estimate_number, status, "
        "win_percent, quoted_labor_hours, overtime_allowance, promised_date, created_at) values "
        "($1::uuid, $2::float8, 'E-' || gen_random_uuid()::text, $3, nullif($4, '')::float8, "
        "nullif($5, '')::float8, nullif($6, '')::float8, ($7 || '-11-01')::timestamptz, now())",
        {org, std::to_string(amount), status, win, hours, allowance, y(1)});
  }
  void estimateItem(const std::string& org, std::int64_t estimateId, std::int64_t partId,
                    double qty, double price) {
    sql("insert into public.estimate_items (organization_id, estimate_id, description, part_id, "
        "quantity, unit_price) values ($1::uuid, $2::bigint, 'Line', $3::bigint, $4::float8, "
        "$5::float8)",
        {org, std::to_string(estimateId), std::to_string(partId), std::to_string(qty),
         std::to_string(price)});
  }
  // An empty number is stored as null.
  std::int64_t bom(const std::string& org, const std::string& name, const std::string& number) {
    return id(
        "insert into public.assembly_boms (organization_id, name, assembly_number) values "
        "($1::uuid, $2, nullif($3, ''))",
        {org, name, number});
  }
  // The creation time is passed as a text value and cast, so "now()" is read by PostgreSQL's
  // timestamp input and not run as a function. Tests use a date in last year to turn a completed
  // order into history.
  std::int64_t buildOrder(const std::string& org, std::int64_t bomId, const std::string& status,
                          double qty, const std::string& created) {
    return id(
        "insert into public.build_orders (organization_id, bom_id, order_number, quantity, "
        "status, required_date, created_at) values ($1::uuid, $2::bigint, 'BO-' || "
        "gen_random_uuid()::text, $3::float8, $4, ($5 || '-10-15')::date, $6::timestamptz)",
        {org, std::to_string(bomId), std::to_string(qty), status, y(1), created});
  }
  void phase(std::int64_t orderId, double hours) {
    sql("insert into public.build_order_phases (build_order_id, name, estimated_hours) values "
        "($1::bigint, 'Weld', $2::float8)",
        {std::to_string(orderId), std::to_string(hours)});
  }
  // The question mark ends the table name, so a table whose name merely begins the same is not
  // counted. Rows embedded in a read of another table do not count either. The log covers the
  // whole test, so callers compare two counts.
  std::size_t requestsTo(const std::string& table) {
    const std::string path = "/rest/v1/" + table + "?";
    return static_cast<std::size_t>(
        std::count_if(proxy_->seen().begin(), proxy_->seen().end(),
                      [&](const testing::ProxyRequest& r) { return r.target.starts_with(path); }));
  }

  int year_ = 0;
};

// The pointer leads into the bundle and is null for a part without a line. The unnamed namespace
// keeps it apart from the function of the same name in the engines test.
const PlanForecastLine* lineOf(const PlanForecastBundle& b, std::int64_t part) {
  for (const auto& l : b.lines) {
    if (l.part.id == part) return &l;
  }
  return nullptr;
}

// Nearly every kind of input gets a row that counts and one that must not: a draft, a closed
// status or another organization's row. The second kind has large or odd quantities, so that a
// wrong filter changes a checked total.
TEST_F(PlanForecastBackendTest, ComputeGathersOneOrganizationsDemandAndProductLines) {
  const auto bracket = part(org_, "BR-1", ", quantity, cost", ", 2, 5");
  const auto plate = part(org_, "PL-2", ", is_controlled", ", true");
  const auto finished = part(org_, "FIN-1");
  const auto sold = part(org_, "SOLD-4");
  part(org_, "OLD-9", ", is_active", ", false");
  const auto s1 = supplier(org_, "Steel One");
  const auto s2 = supplier(org_, "Steel Two");
  // The preferred supplier comes second and has the longer lead time. The expected 30 days and
  // minimum of 12 therefore prove that the preference decides, not the first row or the shortest
  // time.
  sql("insert into public.part_suppliers (organization_id, part_id, supplier_id, lead_time_days, "
      "min_order_qty, preferred) values ($1::uuid, $2::bigint, $3::bigint, 10, null, false), "
      "($1::uuid, $2::bigint, $4::bigint, 30, 12, true)",
      {org_, std::to_string(bracket), std::to_string(s1), std::to_string(s2)});
  // On order: a sent order's line without a quantity counts 1; a draft's lines nothing.
  for (const char* status : {"sent", "draft"}) {
    // The status also serves as the order number, which keeps the two numbers different.
    const auto po =
        id("insert into public.purchase_orders (organization_id, po_number, status, "
           "supplier_id) values ($1::uuid, 'PO-' || $2, $2, $3::bigint)",
           {org_, status, std::to_string(s1)});
    sql("insert into public.purchase_order_items (organization_id, purchase_order_id, description, "
        "part_id, quantity) values ($1::uuid, $2::bigint, 'Bracket', $3::bigint, "
        "case when $4 = 'sent' then null else 100 end)",
        {org_, std::to_string(po), std::to_string(bracket), status});
  }
  // Estimates: no win percent weighs 0.35, 60 weighs 0.6.
  estimateItem(org_, estimate(org_, "draft", "", "", 1000), plate, 10, 20);
  estimateItem(org_, estimate(org_, "sent", "60", "", 500), sold, 5, 10);
  // An accepted estimate is no longer open demand. If it counted, the bracket would need 500 more.
  estimateItem(org_, estimate(org_, "accepted", "", "", 900), bracket, 500, 1);
  // The same user's other organization: its estimate on our bracket never counts.
  estimateItem(otherOrg_, estimate(otherOrg_, "draft", "100", "", 10), bracket, 1000, 1);

  // The number differs from the part number FIN-1 in case and in the blanks around it.
  const auto trailer = bom(org_, "Trailer", " fin-1 ");
  bom(otherOrg_, "Other trailer", "");
  sql("insert into public.assembly_bom_lines (bom_id, part_id, part_number, quantity) values "
      "($1::bigint, $2::bigint, 'BR-1', 2), ($1::bigint, $3::bigint, 'PL-2', 1)",
      {std::to_string(trailer), std::to_string(bracket), std::to_string(plate)});
  const auto open = buildOrder(org_, trailer, "planned", 3, "now()");
  // Completed last year, so these 5 units are the product's history. The cancelled 40 below must
  // count neither as history nor as open units.
  buildOrder(org_, trailer, "complete", 5, y(-1) + "-05-05T12:00:00Z");
  buildOrder(org_, trailer, "cancelled", 40, "now()");
  // The bracket has 10 − 4 = 6 left to pick. The plate's line is closed by its status alone,
  // although its picked quantity is 0 of 5.
  sql("insert into public.build_order_materials (build_order_id, part_id, required_qty, "
      "picked_qty, status) values ($1::bigint, $2::bigint, 10, 4, 'pending'), "
      "($1::bigint, $3::bigint, 5, 0, 'picked')",
      {std::to_string(open), std::to_string(bracket), std::to_string(plate)});
  // No number is given, so the database assigns one, and the test reads it back before it compares
  // the note. The blanks around the title must be gone from that note.
  const auto eco =
      id("insert into public.engineering_change_orders (organization_id, eco_number, "
         "title, bom_id, status) values ($1::uuid, null, ' Lighter ', "
         "$2::bigint, 'draft')",
         {org_, std::to_string(trailer)});
  sql("insert into public.engineering_change_lines (eco_id, action, part_id, part_number) values "
      "($1::bigint, 'remove', $2::bigint, 'PL-2')",
      {std::to_string(eco), std::to_string(plate)});
  wait(PlanForecastService::instance().saveProductGoal(trailer, 10, year_));

  // Sales: a sent invoice of last year; a draft one does not count.
  for (const char* status : {"sent", "draft"}) {
    // Dated in last year, because the sales estimate is projected from earlier years.
    const auto invoice =
        id("insert into public.invoices (organization_id, amount, status, invoice_number, "
           "created_at) values ($1::uuid, 1, $2, 'INV-' || $2, ($3 || "
           "'-03-03T10:00:00Z')::timestamptz)",
           {org_, status, y(-1)});
    // The returned 4 are not taken off. The expected estimate is 12, where a net count would give
    // 8.
    sql("insert into public.invoice_items (organization_id, invoice_id, description, part_id, "
        "quantity) values ($1::uuid, $2::bigint, 'Sold', $3::bigint, 12), ($1::uuid, $2::bigint, "
        "'Returned', $3::bigint, -4)",
        {org_, std::to_string(invoice), std::to_string(sold)});
  }
  sql("insert into public.purchase_history (organization_id, part_id, purchase_date) values "
      "($1::uuid, $2::bigint, now() - interval '3 days')",
      {org_, std::to_string(bracket)});
  const auto rfq =
      id("insert into public.plan_rfqs (organization_id, rfq_number, status) values "
         "($1::uuid, 'RFQ-T-1', 'sent')",
         {org_});
  // The request for quote names the part only on its line, so the plate's last quote date has to
  // be found through the lines.
  sql("insert into public.plan_rfq_lines (rfq_id, part_id, description, quantity) values "
      "($1::bigint, $2::bigint, 'Plate', 4)",
      {std::to_string(rfq), std::to_string(plate)});

  // One call reads all the rows above through the backend and runs the engine on them. The checks
  // that follow look at its result only.
  const PlanForecastBundle b = wait(PlanForecastService::instance().compute());

  // The other organization's BOM would make a second product line here.
  ASSERT_EQ(b.productLines.size(), 1u);
  const PlanProductLineForecast& pl = b.productLines[0];
  EXPECT_EQ(pl.bomId, trailer);
  EXPECT_DOUBLE_EQ(pl.historyUnits, 5);  // no sales of FIN-1: its build history
  EXPECT_DOUBLE_EQ(pl.planUnits, 10);
  const std::string ecoNumber =
      value("select eco_number from public.engineering_change_orders where id = $1::bigint",
            {std::to_string(eco)});
  EXPECT_EQ(pl.rdNotes, std::vector<std::string>{ecoNumber + " Lighter (PL-2)"});

  const auto* br = lineOf(b, bracket);
  ASSERT_TRUE(br);
  // 6 left to pick + (10 planned − 3 open) × 2 − 2 on hand − 1 on order = 17, bought in twelves.
  EXPECT_DOUBLE_EQ(br->suggestedQty, 24);
  EXPECT_EQ(br->part.supplierCount, 2);
  EXPECT_EQ(br->part.leadTimeDays, 30);
  EXPECT_EQ(br->part.minOrderQty, 12);
  EXPECT_DOUBLE_EQ(br->part.onOrder, 1);
  EXPECT_TRUE(br->part.lastPurchaseAt.has_value());
  // 10 planned units × 2 brackets, with neither the open orders nor the stock taken off.
  EXPECT_DOUBLE_EQ(br->blanketQty, 20);
  EXPECT_DOUBLE_EQ(br->extendedCost, 24 * 5.0);

  const auto* pt = lineOf(b, plate);
  ASSERT_TRUE(pt);
  // The change order removes the plate from the trailer. Without it the 7 units still to build
  // would add 7 to the 3.5, and the buy would be 11.
  EXPECT_DOUBLE_EQ(pt->suggestedQty, 4);  // 10 × 0.35; the picked line adds nothing
  // 10 planned units × 1 plate that the change saves.
  EXPECT_DOUBLE_EQ(pt->rdDelta, -10);
  EXPECT_TRUE(pt->hasException("controlled"));
  EXPECT_TRUE(pt->part.lastRfqAt.has_value());

  const auto* sd = lineOf(b, sold);
  ASSERT_TRUE(sd);
  EXPECT_DOUBLE_EQ(sd->salesEstimate, 12);
  // The estimate's 5 × 0.6 = 3 is taken off the 12 expected sales, so the same sale is not bought
  // twice.
  EXPECT_DOUBLE_EQ(sd->suggestedQty, 12);  // 3 weighted on the estimate + 9 further sales
  // The trailer is built, so demand goes to its parts and the finished part itself gets no line.
  EXPECT_FALSE(lineOf(b, finished));
}

// Through the server whose row cap is three rows: each parent's lines, read beside the parents,
// are all counted when both are past the cap.
class PlanForecastRowCapTest : public PlanForecastBackendTest {
 protected:
  // Puts a proxy to the capped server in place of the usual one. It has to be stored in proxy_,
  // which keeps it alive while the services use the returned address.
  std::string backendUrl() override {
    proxy_ = std::make_unique<testing::FaultProxy>(env_->rowCapUrl);
    return proxy_->url();
  }
};

// Four sent documents are one more than the cap. A read that stopped at three rows would give at
// most 6 on order and 9 sold, instead of 4 × 2 = 8 and 4 × 3 = 12.
TEST_F(PlanForecastRowCapTest, LinesPastTheRowCapAreAllCounted) {
  const auto bracket = part(org_, "BR-1");
  for (int n = 0; n < 5; ++n) {
    // One draft among the five shows that filtering by status still works when the rows come in
    // several pages.
    const std::string status = n < 4 ? "sent" : "draft";
    const std::string key = std::to_string(n);
    const auto po =
        id("insert into public.purchase_orders (organization_id, po_number, status) values "
           "($1::uuid, 'PO-' || $2, $3)",
           {org_, key, status});
    sql("insert into public.purchase_order_items (organization_id, purchase_order_id, description, "
        "part_id, quantity) values ($1::uuid, $2::bigint, 'Bracket', $3::bigint, 2)",
        {org_, std::to_string(po), std::to_string(bracket)});
    const auto invoice =
        id("insert into public.invoices (organization_id, amount, status, invoice_number, "
           "created_at) values ($1::uuid, 1, $2, 'INV-' || $3, ($4 || "
           "'-03-03T10:00:00Z')::timestamptz)",
           {org_, status, key, y(-1)});
    sql("insert into public.invoice_items (organization_id, invoice_id, description, part_id, "
        "quantity) values ($1::uuid, $2::bigint, 'Sold', $3::bigint, 3)",
        {org_, std::to_string(invoice), std::to_string(bracket)});
    // These BOMs have no number, lines, history or goal, yet each one must appear as a product
    // line, and five of them also pass the cap.
    bom(org_, "Line " + key, "");
  }
  const PlanForecastBundle b = wait(PlanForecastService::instance().compute());
  const auto* br = lineOf(b, bracket);
  ASSERT_TRUE(br);
  EXPECT_DOUBLE_EQ(br->part.onOrder, 8) << "four sent orders' lines; the draft's not";
  EXPECT_DOUBLE_EQ(br->salesEstimate, 12) << "four sent invoices' lines; the draft's not";
  EXPECT_EQ(b.productLines.size(), 5u);
}

TEST_F(PlanForecastBackendTest, GoalsUpsertOnTheYearAndDelete) {
  const auto b1 = bom(org_, "Cart", "");
  // Reads the goals straight from the table as "year:units" in order of year, so a second row for
  // the same year would show.
  const auto goals = [&] {
    return value(
        "select coalesce(string_agg(target_year || ':' || target_units, ',' order by "
        "target_year), '') from public.plan_product_goals where bom_id = $1::bigint",
        {std::to_string(b1)});
  };
  auto& service = PlanForecastService::instance();
  // The next save for the same year must replace this 12.5 and not add a row. The goal of −5 for
  // the following year is stored as 0.
  wait(service.saveProductGoal(b1, 12.5, year_));
  wait(service.saveProductGoal(b1, 30, year_));
  wait(service.saveProductGoal(b1, -5, year_ + 1));
  EXPECT_EQ(goals(), y() + ":30," + y(1) + ":0");
  // Both rows must carry a fresh change time, the replaced one as well as the new one.
  EXPECT_EQ(value("select count(*)::text from public.plan_product_goals where bom_id = $1::bigint "
                  "and updated_at > now() - interval '1 minute'",
                  {std::to_string(b1)}),
            "2");
  // A goal without a value deletes the row of that year and leaves the other year alone.
  wait(service.saveProductGoal(b1, std::nullopt, year_));
  EXPECT_EQ(goals(), y(1) + ":0");

  // Without an organization nothing is read or written.
  AuthService::instance().setOrganizationContext(std::nullopt);
  // The stored goals are checked again through SQL, which does not depend on the organization
  // context. The call must return normally without writing, and compute must give an empty
  // forecast and no error.
  wait(service.saveProductGoal(b1, 7, year_));
  EXPECT_EQ(goals(), y(1) + ":0");
  EXPECT_TRUE(wait(service.compute()).lines.empty());
}

TEST_F(PlanForecastBackendTest, TheLinesOfManyBomsComeInOneReadBesideThem) {
  // One statement makes all 450 BOMs, enough that asking for their lines by a sliced list of ids
  // could take several requests.
  sql("insert into public.assembly_boms (organization_id, name) select $1::uuid, 'Line ' || n "
      "from generate_series(1, 450) n",
      {org_});
  const auto p = part(org_, "BR-1");
  sql("insert into public.assembly_bom_lines (bom_id, part_id, part_number, quantity) select id, "
      "$2::bigint, 'BR-1', 1 from public.assembly_boms where organization_id = $1::uuid",
      {org_, std::to_string(p)});
  // Only requests made after this point count, so the difference belongs to compute alone.
  const std::size_t before = requestsTo("assembly_bom_lines");
  const PlanForecastBundle b = wait(PlanForecastService::instance().compute());
  EXPECT_EQ(requestsTo("assembly_bom_lines") - before, 1u);
  EXPECT_EQ(b.productLines.size(), 450u);
  // No goal and no history, so the plan is 0 and the product line is still listed.
  ASSERT_EQ(b.productLines[0].planUnits, 0);
}

// Hours are the phases of planned and started build orders plus the quoted hours of open estimates
// times their win chance. The completed order, the accepted estimate and the other organization's
// rows have large hours, so a wrong filter is plain to see.
TEST_F(PlanForecastBackendTest, CapacityCountsOpenBuildOrdersAndWeighedEstimatesOfOneOrganization) {
  const auto b1 = bom(org_, "Trailer", "");
  const auto planned = buildOrder(org_, b1, "planned", 1, "now()");
  phase(planned, 20);
  phase(planned, 12);
  phase(buildOrder(org_, b1, "in_progress", 1, "now()"), 8);
  phase(buildOrder(org_, b1, "complete", 1, "now()"), 100);
  phase(buildOrder(otherOrg_, bom(otherOrg_, "Other", ""), "planned", 1, "now()"), 50);
  const auto p = part(org_, "BR-1");
  estimateItem(org_, estimate(org_, "draft", "", "10", 1000), p, 10, 20);
  estimateItem(org_, estimate(org_, "sent", "60", "20", 500, "100"), p, 5, 10);
  estimate(org_, "accepted", "100", "400", 9000);
  estimate(otherOrg_, "draft", "100", "100", 5000, "500");

  auto& service = PlanCapacityService::instance();
  // The phases give 20 + 12 + 8 = 40, and the estimates 10 × 0.35 = 3.5 and 20 × 0.6 = 12.
  EXPECT_DOUBLE_EQ(wait(service._requiredHours()), 40 + 3.5 + 12);
  const PlanOpenQuoteMoney money = wait(service._openQuoteMoney());
  // Material is 0.55 of the estimates' line totals, 10 × 20 and 5 × 10, each weighed by its win
  // chance. Revenue uses the estimates' own amounts instead: 1000 × 0.35 + 500 × 0.6. The small
  // tolerance allows for rounding in these products.
  EXPECT_NEAR(money.material, 200 * 0.35 * 0.55 + 50 * 0.6 * 0.55, 1e-9);
  EXPECT_NEAR(money.otAllowance, 60, 1e-9);
  EXPECT_NEAR(money.revenue, 350 + 300, 1e-9);

  // One week at 40 h leaves 15.5 h over. The load is 1.39 times capacity, which makes it chronic,
  // and no lever that costs money can be paid from so little revenue.
  const PlanCapacityResult result = wait(service.evaluate(1));
  EXPECT_DOUBLE_EQ(result.capacityHours, 40);
  EXPECT_DOUBLE_EQ(result.requiredHours, 55.5);
  EXPECT_EQ(result.recommended, PlanCapacityLever::slip);  // no margin for OT on $650

  // Nothing is sent. The recommendation waits as a pending row for someone to confirm.
  const PlanQueueResult queued = wait(service.queueRecommendation(result));
  EXPECT_FALSE(queued.sent);
  const auto rows =
      sql("select kind, status, title, summary, payload->>'recommended' as lever, "
          "(payload->>'chronic') as chronic from public.plan_confirmations where organization_id = "
          "$1::uuid order by id desc limit 1",
          {org_});
  ASSERT_EQ(rows.size(), 1u);
  // The kind is "ot" for capacity entries even when another lever is recommended. The lever itself
  // is in the title and the payload.
  EXPECT_EQ(rows[0]["kind"], "ot");
  EXPECT_EQ(rows[0]["status"], "pending");
  EXPECT_EQ(rows[0]["title"], "Capacity: recommend slip");
  // The hours are shown rounded, 55.5 as 56 and 15.5 as 16, while the result keeps the exact
  // values. The bytes C2 B7 are a middle dot in UTF-8.
  EXPECT_EQ(rows[0]["summary"],
            "56h needed \xC2\xB7 40h capacity \xC2\xB7 16h over \xC2\xB7 chronic load");
  EXPECT_EQ(rows[0]["lever"], "slip");
  EXPECT_EQ(rows[0]["chronic"], "true");

  // Without an organization both reads give zeros and no error, although the rows are still there.
  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_DOUBLE_EQ(wait(service._requiredHours()), 0);
  EXPECT_DOUBLE_EQ(wait(service._openQuoteMoney()).revenue, 0);
}

}  // namespace
}  // namespace app
