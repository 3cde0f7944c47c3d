// The invoice editor headless on the app's router against the local backend, signed in as an
// organization's owner, with the device's database holding the client and a job: a lump sum at a
// custom rate is stored with its tax and the device's job flagged invoiced, and comes back into
// the form the way it was typed; saved unchanged it stores the same total; an edit keeps its
// lines in their order, and with line items off removes them all; a job converted from an
// estimate is drafted from what the job holds.
#include "app/invoices/create_invoice_widget.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/backend/sqlite/test_support.h"
#include "app/custom_code/actions/job_sync_actions.h"
#include "app/services/estimates/estimate_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "app/wexloom/nav/router_test_support.h"
#include "engine/widgets/segmented_button.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;
using namespace ui::find;

// Drives the form through a router harness and reads the outcome back with SQL, so the tests check
// stored rows as well as shown text. The fixture seeds one device client and one device job that
// refers to it, then starts the harness on "/invoices". From there a test calls open(), taps and
// types by key, calls saveAndWaitForDetail() and compares through column(), items() and
// localJobInvoiced(). shownInvoiceId() takes its id from the detail route, so it needs a finished
// save first. A derived fixture adds a backend job with one priced part for the tests that draft
// from a job.
class CreateInvoiceBackendTest : public testing::OwnerBackendTest {
 protected:
  CreateInvoiceBackendTest() : OwnerBackendTest({.tag = "invoice-editor", .client = "Ann"}) {}

  void SetUp() override {
    OwnerBackendTest::SetUp();
    // A fatal failure or skip in the base SetUp returns from that function alone; without this
    // check the seeding would go on with a client_ that may never have been set.
    if (IsSkipped() || HasFatalFailure()) return;
    clientId_ = client_;
    // Both tables are emptied first, so the two rows inserted below are the ones the form finds on
    // the device.
    for (const char* table : {"local_jobs", "local_clients"})
      local_.db().rawDelete(std::string("DELETE FROM ") + table).get();
    // The row carries two keys: id is the backend's client id, which a saved invoice must name,
    // and client_id "C-1" is what the device's job refers to. The name columns produce the "Ann
    // Lee: Lee Farms" that open() waits for.
    local_.db()
        .insert("local_clients", {{"id", clientId_},
                                  {"client_id", "C-1"},
                                  {"first_name", "Ann"},
                                  {"last_name", "Lee"},
                                  {"company_name", "Lee Farms"},
                                  {"synced", 1}})
        .get();
    // is_invoiced starts at 0, so a 1 read later shows that a save changed it.
    local_.db()
        .insert("local_jobs", {{"job_id", "JOB007"},
                               {"title", "Boiler"},
                               {"client_id", "C-1"},
                               {"status", "pending"},
                               {"is_invoiced", 0},
                               {"synced", 1}})
        .get();
    // The harness starts after the seeding, so its screens find the rows already in place.
    h_ = std::make_unique<testing::RouterHarness>("/invoices");
    h_->settle();
  }
  void TearDown() override {
    // The app goes down before the base fixture's own teardown, so no screen is still running on
    // state that the base releases.
    h_.reset();
    OwnerBackendTest::TearDown();
  }

  // Opens the editor and waits until the client's name has been read.
  void open(const std::string& location) {
    (void)h_->router->push(location);
    // Works for a route with a client, a job or an invoice, since in these tests each of them
    // leads to the same client. It does not wait for a job's draft; tests that need one also wait
    // until "Loading job…" is gone.
    h_->t.pumpUntil([&] { return h_->shows("Ann Lee: Lee Farms"); }, "the editor's loads");
    h_->settle();
  }
  // Saves and waits for the detail screen; a snack bar meanwhile is a failure to show.
  void saveAndWaitForDetail() {
    h_->tapKey("invoice-save");
    // A finished save leaves the detail route alone on the stack, without the "/invoices" and
    // editor entries that were under it.
    const auto done = [&] {
      const auto stack = h_->stack();
      return stack.size() == 1 && stack[0].starts_with("/invoice-detail");
    };
    // Either outcome ends the wait, so a refused save fails at once with its message instead of
    // running into the timeout.
    h_->t.pumpUntil([&] { return done() || !h_->t.snackBarText().empty(); }, "the save");
    // ASSERT_TRUE leaves just this helper, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to
    // stop as well.
    ASSERT_TRUE(done()) << h_->t.snackBarText();
  }
  std::int64_t shownInvoiceId() {
    const std::string location = h_->stack().at(0);
    // Takes what follows the first '=': "/invoice-detail?invoiceId=43" gives 43. A route without a
    // number there makes stoll throw.
    return std::stoll(location.substr(location.find('=') + 1));
  }
  std::string column(std::int64_t invoiceId, const std::string& name) {
    // A column name cannot be a bound parameter, so it is joined into the text and callers pass
    // literals. The ::text cast lets one reader serve numbers, ids and JSON alike.
    const auto rows = sql("select " + name + "::text as v from public.invoices where id = $1",
                          {std::to_string(invoiceId)});
    // SQL null comes back as "(null)", which keeps it apart from an empty string. at(0) throws
    // when no invoice has that id.
    return rows.at(0).at("v").is_null() ? "(null)" : rows.at(0).at("v").get<std::string>();
  }
  std::vector<std::string> items(std::int64_t invoiceId) {
    std::vector<std::string> out;
    // Ordering by id gives the order in which the lines were inserted, which is what the order
    // checks rely on. A line reads like "Diagnostics|1.5|80".
    for (const auto& row : sql("select description || '|' || quantity::text || '|' || "
                               "unit_price::text as v from public.invoice_items where invoice_id "
                               "= $1 order by id",
                               {std::to_string(invoiceId)}))
      out.push_back(row.at("v").get<std::string>());
    return out;
  }
  std::int64_t localJobInvoiced() {
    // Reads the device's table directly rather than through a screen, so the answer does not
    // depend on anything the app has cached.
    auto rows =
        local_.db().rawQuery("SELECT is_invoiced FROM local_jobs WHERE job_id = 'JOB007'").get();
    return rows.at(0)["is_invoiced"].asInteger();
  }

  testing::ManagedDatabase local_;
  // The backend's id for the client, copied from the base fixture and used as the id of the
  // device's row too.
  std::int64_t clientId_ = 0;
  // Declared after local_, so it is also destroyed first if TearDown has not already reset it.
  std::unique_ptr<testing::RouterHarness> h_;
};

TEST_F(CreateInvoiceBackendTest, ALumpSumAtACustomRateIsStoredAndTheDevicesJobFlaggedInvoiced) {
  open("/create-invoice?clientId=" + std::to_string(clientId_) + "&localJobId=JOB007");
  // Line items start switched on; this tap turns them off so that the amount field counts.
  h_->tapKey("invoice-use-lines");
  h_->type("invoice-amount", "100");
  // Quotes and a percent sign must reach the column unchanged, which the notes check below
  // compares in full.
  h_->type("invoice-notes", "Spring \"tune-up\" 100% done");
  // No tax profiles: the custom rate only.
  h_->tapKey("tax-enabled");
  h_->type("tax-rate", "8.25");
  // The rate is typed as a percentage: 100 × 8.25% = 8.25, so the button shows 108.25.
  EXPECT_TRUE(h_->shows("Create Invoice  $108.25"));
  ASSERT_NO_FATAL_FAILURE(saveAndWaitForDetail());
  const std::int64_t id = shownInvoiceId();
  // The amount column holds the total with tax, while the form's amount field held the 100 before
  // tax.
  EXPECT_EQ(std::stod(column(id, "amount")), 108.25);
  EXPECT_EQ(std::stod(column(id, "tax_amount")), 8.25);
  EXPECT_EQ(std::stod(column(id, "tax_rate")), 0.0825);
  // Compared as text, so the order of the keys and the spacing count as well as the values.
  EXPECT_EQ(column(id, "tax_breakdown"), R"([{"name": "Tax", "rate": 0.0825, "amount": 8.25}])");
  EXPECT_EQ(column(id, "client_id"), std::to_string(clientId_));
  // No terms were chosen in this test, so this is the form's starting choice.
  EXPECT_EQ(column(id, "payment_terms"), "net_30");
  EXPECT_EQ(column(id, "notes"), "Spring \"tune-up\" 100% done");
  EXPECT_TRUE(items(id).empty());
  // Flagging is a write to the device apart from the invoice itself and may land after the detail
  // screen is up, so it is polled for.
  h_->t.pumpUntil([&] { return localJobInvoiced() == 1; }, "the device's job flagged");
}

TEST_F(CreateInvoiceBackendTest, ALumpSumAtACustomRateComesBackAsTypedAndStoresTheSameTotal) {
  const std::int64_t id = std::stoll(
      sql("insert into public.invoices (organization_id, client_id, amount, tax_amount, tax_rate, "
          "status, invoice_number) values ($1::uuid, $2::bigint, 108.25, 8.25, 0.0825, 'draft', "
          "'INV-C1') returning id",
          {org_, std::to_string(clientId_)})
          .at(0)
          .at("id")
          .get<std::string>());
  open("/create-invoice?invoiceId=" + std::to_string(id));
  // The form takes the tax back out of the stored total: 108.25 − 8.25 = 100.00. Showing 108.25
  // here would have the next save add the tax a second time.
  EXPECT_EQ(h_->field("invoice-amount"), "100.00");
  // The stored fraction 0.0825 returns as a percentage with three decimals.
  EXPECT_EQ(h_->field("tax-rate"), "8.250");
  EXPECT_TRUE(h_->shows("Save Invoice  $108.25"));
  ASSERT_NO_FATAL_FAILURE(saveAndWaitForDetail());
  // The same id on the detail screen shows that the save updated the invoice instead of creating
  // another.
  EXPECT_EQ(shownInvoiceId(), id);
  EXPECT_EQ(std::stod(column(id, "amount")), 108.25);
  EXPECT_EQ(std::stod(column(id, "tax_amount")), 8.25);
  EXPECT_EQ(std::stod(column(id, "tax_rate")), 0.0825);
  // A custom rate belongs to no tax profile, so the profile column stays null while the location
  // basis is "customer".
  EXPECT_EQ(column(id, "tax_profile_id"), "(null)");
  EXPECT_EQ(column(id, "tax_location_basis"), "customer");
}

TEST_F(CreateInvoiceBackendTest, AnEditKeepsItsLinesInOrderAndWithLineItemsOffRemovesThem) {
  // The amount matches the two lines added below: 1.5 × 80 + 2 × 25 = 170.
  const std::string id = std::to_string(
      std::stoll(sql("insert into public.invoices (organization_id, client_id, amount, status, "
                     "invoice_number) values ($1::uuid, $2::bigint, 170, 'draft', 'INV-E1') "
                     "returning id",
                     {org_, std::to_string(clientId_)})
                     .at(0)
                     .at("id")
                     .get<std::string>()));
  for (const char* line : {"Diagnostics|1.5|80", "Filter|2|25"}) {
    const std::string text = line;
    // Splits at the first and last bar. In "Diagnostics|1.5|80" they are at 11 and 15, so the
    // quantity is the 3 characters from position 12.
    const auto a = text.find('|'), b = text.rfind('|');
    sql("insert into public.invoice_items (invoice_id, organization_id, description, quantity, "
        "unit_price) values ($1::bigint, $2::uuid, $3, $4::numeric, $5::numeric)",
        {id, org_, text.substr(0, a), text.substr(a + 1, b - a - 1), text.substr(b + 1)});
  }
  open("/create-invoice?invoiceId=" + id);
  EXPECT_TRUE(h_->shows("Save Invoice  $170.00"));
  ASSERT_NO_FATAL_FAILURE(saveAndWaitForDetail());
  // Nothing was touched on the form, so a save has to write back the same texts in the same order.
  EXPECT_EQ(items(std::stoll(id)), (std::vector<std::string>{"Diagnostics|1.5|80", "Filter|2|25"}));

  // Opened anew, since the save went to the detail screen. The invoice still has its two lines, so
  // the switch starts on and this tap turns it off.
  open("/create-invoice?invoiceId=" + id);
  h_->tapKey("invoice-use-lines");
  h_->type("invoice-amount", "60");
  ASSERT_NO_FATAL_FAILURE(saveAndWaitForDetail());
  // The former lines must be gone from the table, not just left out of the total, or the invoice
  // would hold lines worth 170 beside an amount of 60.
  EXPECT_TRUE(items(std::stoll(id)).empty());
  EXPECT_EQ(std::stod(column(std::stoll(id), "amount")), 60.0);
  EXPECT_EQ(localJobInvoiced(), 0) << "an edit flags no device job";
}

// What the form's lines show: description, quantity and price of each.
std::vector<std::string> shownLines(testing::RouterHarness& h) {
  std::vector<std::string> out;
  // Counts up from invoice-line-0 until a key is missing, so the lines must be numbered without
  // gaps.
  for (int i = 0;; ++i) {
    const auto line = byKey(ValueKey("invoice-line-" + std::to_string(i)));
    if (h.t.findAll(line).empty()) return out;
    const auto field = [&](const char* key) {
      // The field keys repeat in the lines of the form, so the search is limited to the numbered
      // line.
      return h.field(descendant(line, byKey(ValueKey(key))));
    };
    out.push_back(field("line-description") + "|" + field("line-qty") + "|" + field("line-price"));
  }
}

// Gives the device's JOB007 a counterpart on the backend under the same job_id, with 3 parts at
// 4.50 each. No time is recorded, so a draft holds labour only after addHour().
class CreateInvoiceFromJobBackendTest : public CreateInvoiceBackendTest {
 protected:
  void SetUp() override {
    CreateInvoiceBackendTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    backendJob_ = sql("insert into public.jobs (organization_id, job_id, title, client_id) values "
                      "($1, 'JOB007', 'Boiler', $2::bigint) returning id::text",
                      {org_, std::to_string(clientId_)})
                      .at(0)
                      .at("id")
                      .get<std::string>();
    const std::string part = sql("insert into public.parts (organization_id, part_number, "
                                 "description) values ($1, 'PN-1', 'Copper elbow') returning "
                                 "id::text",
                                 {org_})
                                 .at(0)
                                 .at("id")
                                 .get<std::string>();
    sql("insert into public.job_parts (job_id, part_id, quantity, price_at_time) values "
        "($1::bigint, $2::bigint, 3, 4.5)",
        {backendJob_, part});
  }
  void addHour() {
    // The duration is in milliseconds: 3,600,000 is one hour, which drafts as quantity 1.
    local_.db()
        .insert("local_job_sessions", {{"job_id", "JOB007"},
                                       {"duration", 3'600'000},
                                       {"start_time", "1"},
                                       {"end_time", "2"},
                                       {"synced", 1}})
        .get();
  }
  void choose(const char* button, const char* value, const std::vector<std::string>& want) {
    // Calls the button's handler with the new value directly, so the test does not depend on where
    // the segment is laid out.
    h_->t.props<SegmentedButtonProps>(byKey(ValueKey(button))).onSelectionChanged({value});
    // Waits for the loading text to go and for the wanted lines; the check that follows prints the
    // lines found if they differ.
    h_->t.pumpUntil([&] { return !h_->shows("Loading job…") && shownLines(*h_) == want; },
                    std::string("the draft for ") + value);
    EXPECT_EQ(shownLines(*h_), want) << value;
  }
  // Kept as text because it is compared with what column() returns.
  std::string backendJob_;
};

TEST_F(CreateInvoiceFromJobBackendTest, AJobIsDraftedInEachModeAndTheInvoiceLinksAndFlagsIt) {
  addHour();
  open("/create-invoice?localJobId=JOB007");
  h_->t.pumpUntil([&] { return h_->shows("Boiler") && !h_->shows("Loading job…"); }, "the draft");
  // One hour at the shop's 85.00, then the part with the quantity and price stored on the
  // backend's job.
  EXPECT_EQ(shownLines(*h_),
            (std::vector<std::string>{"Labor - Boiler|1|85.00", "Copper elbow|3|4.50"}));
  // The quantity of 3 stays and the price alone drops to zero; totalOnly next folds 3 × 4.50 into
  // one line of 13.50.
  choose("invoice-materials-mode", "listNoCost", {"Labor - Boiler|1|85.00", "Copper elbow|3|0.00"});
  choose("invoice-materials-mode", "totalOnly", {"Labor - Boiler|1|85.00", "Materials|1|13.50"});
  choose("invoice-materials-mode", "omit", {"Labor - Boiler|1|85.00"});
  // Materials are still left off here, which shows that changing the labour mode leaves the other
  // choice alone.
  choose("invoice-labor-mode", "combinedFlatRate", {"Labor - Boiler|1|85.00"});
  choose("invoice-materials-mode", "itemized", {"Labor - Boiler|1|85.00", "Copper elbow|3|4.50"});
  // The seeded job has no stages, so splitting by stages still yields the single labour line.
  choose("invoice-labor-mode", "splitByStages", {"Labor - Boiler|1|85.00", "Copper elbow|3|4.50"});
  ASSERT_NO_FATAL_FAILURE(saveAndWaitForDetail());
  const std::int64_t id = shownInvoiceId();
  // The link is the id of the row in public.jobs, not the text JOB007.
  EXPECT_EQ(column(id, "job_id"), backendJob_);
  EXPECT_EQ(column(id, "client_id"), std::to_string(clientId_));
  h_->t.pumpUntil([&] { return localJobInvoiced() == 1; }, "the device's job flagged");
}

TEST_F(CreateInvoiceFromJobBackendTest,
       LeavingOffTheOnlyMaterialsKeepsTheLinesAndAClearedJobIsNotFlagged) {
  open("/create-invoice?localJobId=JOB007");
  h_->t.pumpUntil([&] { return h_->shows("Boiler") && !h_->shows("Loading job…"); }, "the draft");
  const std::vector<std::string> materials{"Copper elbow|3|4.50"};
  // No hour was added, so the part is the whole draft and leaving materials off makes the next one
  // empty.
  EXPECT_EQ(shownLines(*h_), materials);
  h_->t.props<SegmentedButtonProps>(byKey(ValueKey("invoice-materials-mode")))
      .onSelectionChanged({"omit"});
  // The lines do not change in this case, so the loading text coming and going is the one sign
  // that the new draft has been handled.
  h_->t.pumpUntil([&] { return h_->shows("Loading job…"); }, "the empty draft begun");
  h_->t.pumpUntil([&] { return !h_->shows("Loading job…"); }, "the empty draft");
  h_->settle();
  EXPECT_EQ(shownLines(*h_), materials);

  h_->tapKey("invoice-job-clear");
  EXPECT_TRUE(h_->shows("Tap to select a job"));
  ASSERT_NO_FATAL_FAILURE(saveAndWaitForDetail());
  EXPECT_EQ(column(shownInvoiceId(), "job_id"), "(null)");
  // Gives a late write to the device time to land before the flag is checked to be still 0.
  h_->settle();
  EXPECT_EQ(localJobInvoiced(), 0);
}

TEST_F(CreateInvoiceFromJobBackendTest, AJobWhoseClientIsNotOnTheBackendKeepsTheClientChosen) {
  // This client has no id, so the job leads to no backend client and the one from the route must
  // stand.
  local_.db()
      .insert("local_clients", {{"client_id", "C-NEW"}, {"first_name", "Bo"}, {"synced", 0}})
      .get();
  local_.db().rawUpdate("UPDATE local_jobs SET client_id = 'C-NEW' WHERE job_id = 'JOB007'").get();
  open("/create-invoice?clientId=" + std::to_string(clientId_) + "&localJobId=JOB007");
  h_->t.pumpUntil([&] { return h_->shows("Boiler") && !h_->shows("Loading job…"); }, "the draft");
  EXPECT_TRUE(h_->shows("Ann Lee: Lee Farms"));
  ASSERT_NO_FATAL_FAILURE(saveAndWaitForDetail());
  EXPECT_EQ(column(shownInvoiceId(), "client_id"), std::to_string(clientId_));
}

// A job converted from an estimate is drafted from what the job holds: its timed hours at the
// shop's rate, then the estimate's part line that the conversion copied to the job. The estimate's
// own labour line and its price are not billed.
TEST_F(CreateInvoiceBackendTest, AJobConvertedFromAnEstimateIsDraftedFromTheJob) {
  // The part exists on both sides under one id, so the draft can take its description from the
  // device's copy.
  const std::int64_t pump = std::stoll(sql("insert into public.parts (organization_id, "
                                           "part_number, description) values ($1, 'PN-7', "
                                           "'Pump') returning id::text",
                                           {org_})
                                           .at(0)
                                           .at("id")
                                           .get<std::string>());
  local_.db()
      .insert("local_parts", {{"id", pump}, {"part_number", "PN-7"}, {"description", "Pump"}})
      .get();
  // A line without a part id stands for labour; with one it is a catalog part.
  const auto line = [](std::string description, double quantity, double price,
                       std::optional<std::int64_t> partId) {
    DocumentLineInput l;
    l.description = std::move(description);
    l.quantity = Money::fromDouble(quantity);
    l.unitPrice = Money::fromDouble(price);
    l.partId = partId;
    return l;
  };
  auto& estimates = EstimateService::instance();
  const EstimatesRow estimate = supabase::testing::wait(estimates.createEstimate(
      clientId_, {line("Labor - Service call", 2.5, 95, std::nullopt), line("Pump", 1, 180, pump)},
      std::nullopt));
  const std::string title = "Job from " + estimate.estimateNumber();
  const auto job = supabase::testing::wait(estimates.convertToJobDetailed(estimate.id(), title));
  ASSERT_TRUE(job);
  // The timer ran for 36 seconds.
  local_.db()
      .insert("local_job_sessions", {{"job_id", job->jobId},
                                     {"duration", 36'000},
                                     {"start_time", "1"},
                                     {"end_time", "37"},
                                     {"synced", 1}})
      .get();

  open("/create-invoice?localJobId=" + job->jobId);
  h_->t.pumpUntil([&] { return h_->shows(title) && !h_->shows("Loading job…"); }, "the draft");
  // 36,000 ms is 0.01 of an hour, billed at 85.00. The estimate's 2.5 hours at 95 do not appear,
  // while the pump keeps its estimated 180.
  EXPECT_EQ(shownLines(*h_),
            (std::vector<std::string>{"Labor - " + title + "|0.01|85.00", "Pump|1|180.00"}));
}

// The estimate signed on the detail screen, as a user does, and its job drafted with nothing
// timed: the hours are the estimate's lines without a part (a typed-in part counts), and a part
// line is billed only when it came from the catalog, named as the device's copy of the catalog
// names it.
TEST_F(CreateInvoiceBackendTest, ASignedEstimatesJobIsDraftedFromItsHoursAndCatalogParts) {
  const std::int64_t motor = std::stoll(sql("insert into public.parts (organization_id, "
                                            "part_number, description, price) values ($1, "
                                            "'CFM-220', 'Condenser fan motor', 189) returning "
                                            "id::text",
                                            {org_})
                                            .at(0)
                                            .at("id")
                                            .get<std::string>());
  struct Case {
    const char* name;
    bool fromCatalog;     // the part line was picked from the catalog, not typed in
    bool partOnDevice;    // the catalog has been listed on this device
    std::vector<std::string> labourAndParts;  // after the "Labor - <title>" line's own fields
  } cases[] = {
      {"typed in", false, false, {"|3.50|85.00"}},
      {"from the catalog, not yet on the device", true, false, {"|2.50|85.00", "Materials|1|189.00"}},
      {"from the catalog, on the device", true, true,
       {"|2.50|85.00", "Condenser fan motor|1|189.00"}},
  };
  for (const Case& c : cases) {
    // The device's catalog is emptied for each case, so partOnDevice alone decides whether the
    // motor can be named.
    local_.db().rawDelete("DELETE FROM local_parts").get();
    if (c.partOnDevice)
      local_.db()
          .insert("local_parts", {{"id", motor},
                                  {"part_number", "CFM-220"},
                                  {"description", "Condenser fan motor"}})
          .get();
    DocumentLineInput labour, part;
    labour.description = "Labor";
    labour.quantity = Money::fromDouble(2.5);
    labour.unitPrice = Money::fromInt(85);
    part.description = "Condenser fan motor";
    part.quantity = Money::fromInt(1);
    part.unitPrice = Money::fromInt(189);
    // Without a part id the typed-in line counts as hours: 2.5 + 1 = 3.50 in the first case,
    // against 2.50 when the motor is a part.
    if (c.fromCatalog) part.partId = motor;
    auto& estimates = EstimateService::instance();
    const EstimatesRow estimate =
        supabase::testing::wait(estimates.createEstimate(clientId_, {labour, part}, std::nullopt));
    const auto job = supabase::testing::wait(
        estimates.acceptAndConvertToJob(estimate.id(), std::nullopt, "Mona Ledger"));
    ASSERT_TRUE(job) << c.name;
    // As the "Schedule" answer to the accepted quote does: the jobs pulled, which brings the
    // job's estimated hours to the device.
    supabase::testing::wait(pullJobsFromSupabase(supabase::testing::wait(SyncContext::current())));

    // A new screen a case, on an app of its own.
    h_.reset();
    // The old harness is reset first, so two apps are not running at once on the same database.
    h_ = std::make_unique<testing::RouterHarness>("/invoices");
    h_->settle();
    open("/create-invoice?localJobId=" + job->jobId);
    h_->t.pumpUntil([&] { return h_->shows(job->jobTitle) && !h_->shows("Loading job…"); },
                    "the draft");
    std::vector<std::string> want;
    // The job's title is known only after the conversion, so the first entry is completed here:
    // "|3.50|85.00" becomes "Labor - <title>|3.50|85.00". Later entries are used as written.
    for (const auto& line : c.labourAndParts)
      want.push_back(want.empty() ? "Labor - " + job->jobTitle + line : line);
    EXPECT_EQ(shownLines(*h_), want) << c.name;
  }
}

}  // namespace
}  // namespace app
