// Change orders and the invoices they create, against the local backend: numbering per job (also
// when two users create at once), the refusals, who may approve, and billing in one transaction.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/change_orders/change_order_service.h"
#include "app/services/identity/auth_service.h"
#include "app/services/invoices/finance_refresh_bus.h"
#include "app/services/invoices/invoice_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::wait;

// Runs each test as the owner of an organization with one client. Tests act through the services,
// while the helpers read and prepare rows with SQL, so a result is checked against what was stored
// and not against what the service returned.
class ChangeOrdersBackendTest : public testing::OwnerBackendTest {
 protected:
  ChangeOrdersBackendTest()
      : OwnerBackendTest({.tag = "co-owner", .organization = "Change Co", .client = "Dana"}) {}

  static void SetUpTestSuite() {
    // Local time far from UTC, so a time written without its zone would be hours off.
    setenv("TZ", "America/Chicago", 1);
    // The C library picks up the changed TZ here.
    tzset();
  }

  // Each test works on new jobs, because numbering counts the rows of one job and leftovers would
  // shift the expected numbers.
  std::int64_t newJob() {
    return std::stoll(
        value("insert into public.jobs (organization_id, job_id, title, status, client_id) "
              "values ($1::uuid, gen_random_uuid()::text, 'Deck', 'in_progress', $2::bigint) "
              "returning id::text",
              {org_, std::to_string(client_)}));
  }
  // `count` change orders numbered 1..count made directly in the database.
  void existing(std::int64_t job, int count) {
    // Holds for counts up to 999: lpad also cuts longer text, so 1000 would come out as 100 and
    // repeat a number.
    sql("insert into public.change_orders (organization_id, job_id, change_number, status) "
        "select $1::uuid, $2::bigint, 'CO-' || $2 || '-' || lpad(n::text, 3, '0'), 'draft' "
        "from generate_series(1, $3::int) n",
        {org_, std::to_string(job), std::to_string(count)});
  }
  // The two "now" columns come back as the text "true" when the stored time lies within 300
  // seconds of the database's clock. That leaves room for a slow run, while a Chicago local time
  // stored as UTC would be five or six hours off and give "false".
  Json changeOrder(std::int64_t id) {
    return sql(
        "select status, notes, approved_by::text as approved_by, "
        "(abs(extract(epoch from approved_at - now())) < 300)::text as approved_now, "
        "(abs(extract(epoch from updated_at - now())) < 300)::text as updated_now "
        "from public.change_orders where id = $1::bigint",
        {std::to_string(id)})[0];
  }
  Json invoicesOfJob(std::int64_t job) {
    return sql(
        "select id::text as id, invoice_number, status, amount::text as amount, "
        "client_id::text as client_id, notes from public.invoices i "
        "where job_id = $1::bigint order by i.id",
        {std::to_string(job)});
  }
  // A change order of the job, approved by the owner.
  std::int64_t approved(std::int64_t job, std::optional<double> cost, std::string description) {
    // Needs the owner signed in. The order goes through submitForApproval because the backend
    // accepts an approval only from pending_approval.
    auto& service = ChangeOrderService::instance();
    const auto row = wait(service.create(cost, std::move(description), job, "Client asked"));
    wait(service.submitForApproval(row.id()));
    wait(service.approve(row.id()));
    return row.id();
  }
};

TEST_F(ChangeOrdersBackendTest, NumbersFollowTheJobsCountPaddedToThreeDigits) {
  struct Case {
    int before;
    std::string sequence;
  };
  // The last case shows that three digits are a minimum: after 999 rows the sequence is 1000,
  // neither cut nor padded.
  for (const Case& c : std::vector<Case>{{0, "001"}, {9, "010"}, {999, "1000"}}) {
    SCOPED_TRACE(c.sequence);
    const std::int64_t job = newJob();
    existing(job, c.before);
    const auto row = wait(
        ChangeOrderService::instance().create(std::nullopt, "Extra railing", job, std::nullopt));
    EXPECT_EQ(row.changeNumber(), "CO-" + std::to_string(job) + "-" + c.sequence);
    EXPECT_EQ(row.status(), "draft");
    // No cost given is stored as null, which stays distinct from a cost of 0.
    EXPECT_EQ(row.costImpact(), std::nullopt);
    // Read back from the table, since the service sends these ids itself and they must match the
    // signed-in owner and the organization.
    const Json stored =
        sql("select user_id::text as u, requested_by::text as r, organization_id::text as o "
            "from public.change_orders where id = $1::bigint",
            {std::to_string(row.id())})[0];
    EXPECT_EQ(stored["u"], ownerId_);
    EXPECT_EQ(stored["r"], ownerId_);
    EXPECT_EQ(stored["o"], org_);
  }
}

TEST_F(ChangeOrdersBackendTest, ANumberTakenMeanwhileMovesToTheNextOne) {
  auto& service = ChangeOrderService::instance();
  {
    // One row, but numbered 002: the count gives 002, which is taken.
    const std::int64_t job = newJob();
    sql("insert into public.change_orders (organization_id, job_id, change_number, status) "
        "values ($1::uuid, $2::bigint, 'CO-' || $2 || '-002', 'draft')",
        {org_, std::to_string(job)});
    // The first insert fails on the unique number 002, and the retry inside create succeeds with
    // 003 without the caller noticing.
    const auto row = wait(service.create(10.0, "Second outlet", job, std::nullopt));
    EXPECT_EQ(row.changeNumber(), "CO-" + std::to_string(job) + "-003");
  }
  {
    // Two creates at once both count 0.
    const std::int64_t job = newJob();
    // Both are started before either is waited for, so that their counts can overlap. Waiting for
    // the first here would let the second count 1 and never meet a taken number.
    auto first = service.create(5.0, "Gate", job, std::nullopt);
    auto second = service.create(6.0, "Latch", job, std::nullopt);
    // Compared as a set because either create may win 001.
    const std::set<std::string> numbers{wait(first).changeNumber(), wait(second).changeNumber()};
    const std::string prefix = "CO-" + std::to_string(job) + "-";
    EXPECT_EQ(numbers, (std::set<std::string>{prefix + "001", prefix + "002"}));
  }
}

TEST_F(ChangeOrdersBackendTest, StatusStepsRecordWhoAndWhenInUtcAndDeclineKeepsNotes) {
  auto& service = ChangeOrderService::instance();
  const std::int64_t job = newJob();
  const auto a = wait(service.create(120.0, "Move vent", job, "Per site visit"));
  wait(service.submitForApproval(a.id()));
  EXPECT_EQ(changeOrder(a.id())["status"], "pending_approval");
  // Catches a time written without its zone, given the Chicago setting of this suite.
  EXPECT_EQ(changeOrder(a.id())["updated_now"], "true");
  wait(service.approve(a.id()));
  Json row = changeOrder(a.id());
  EXPECT_EQ(row["status"], "approved");
  EXPECT_EQ(row["approved_by"], ownerId_);
  EXPECT_EQ(row["approved_now"], "true");

  const auto b = wait(service.create(40.0, "Paint trim", job, "Owner's colour"));
  wait(service.submitForApproval(b.id()));
  wait(service.decline(b.id()));
  row = changeOrder(b.id());
  EXPECT_EQ(row["status"], "declined");
  // Declining sends just the status and updated_at, so the notes from creation must survive the
  // update.
  EXPECT_EQ(row["notes"], "Owner's colour");
  // A declined one goes nowhere.
  EXPECT_ANY_THROW(wait(service.approve(b.id())));
  // The refused approval must also leave the row as it was, not merely report an error.
  EXPECT_EQ(changeOrder(b.id())["status"], "declined");
}

TEST_F(ChangeOrdersBackendTest, AMemberSubmitsButCannotApproveOrDecline) {
  const std::int64_t job = newJob();
  // From here on the services act as a member without owner or admin rights; the SQL helpers do
  // not depend on this sign-in.
  signInMember();
  auto& service = ChangeOrderService::instance();
  const auto row = wait(service.create(75.0, "Extra post", job, std::nullopt));
  wait(service.submitForApproval(row.id()));
  EXPECT_ANY_THROW(wait(service.approve(row.id())));
  EXPECT_ANY_THROW(wait(service.decline(row.id())));
  // Submitting worked, and both refused steps left the status at that point.
  EXPECT_EQ(changeOrder(row.id())["status"], "pending_approval");
  // Nor by writing the row itself.
  EXPECT_ANY_THROW(wait(ChangeOrdersTable().insert(Json{{"organization_id", org_},
                                                        {"job_id", job},
                                                        {"change_number", "CO-x-1"},
                                                        {"status", "approved"}})));
  // The same row is then approved by the owner, which shows that the refusals came from the
  // member's role and not from the state of the row.
  signInOwner();
  wait(service.approve(row.id()));
  EXPECT_EQ(changeOrder(row.id())["status"], "approved");
}

TEST_F(ChangeOrdersBackendTest, AddToInvoiceRefusesWithoutWriting) {
  auto& service = ChangeOrderService::instance();
  const std::int64_t job = newJob();
  const auto draft = wait(service.create(90.0, "Sconce", job, std::nullopt));
  struct Case {
    std::int64_t id;
    std::string refusal;
  };
  // The draft has a cost of 90, so its status alone stops it. The next three are approved and fail
  // on the cost: null counts as 0, and neither 0 nor -25 is above 0. The last id is meant to match
  // no row.
  const std::vector<Case> cases{
      {draft.id(), "Change order must be approved first."},
      {approved(job, std::nullopt, "No price yet"), "No cost impact to invoice."},
      {approved(job, 0.0, "Swap fixture"), "No cost impact to invoice."},
      {approved(job, -25.0, "Credit"), "No cost impact to invoice."},
      {987654321, "Change order not found."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal);
    EXPECT_EQ(wait(service.addToInvoice(c.id, client_)), c.refusal);
  }
  // Looked up once after all the refusals, so an invoice left behind by any of the cases for this
  // job would show.
  EXPECT_TRUE(invoicesOfJob(job).empty());
  // coalesce makes a flag that was never set read as false.
  EXPECT_EQ(
      value("select coalesce(is_invoiced, false)::text from public.jobs where id = $1::bigint",
            {std::to_string(job)}),
      "false");
}

TEST_F(ChangeOrdersBackendTest, AddToInvoiceBillsOnceWithItsLineAndMarksTheJob) {
  auto& service = ChangeOrderService::instance();
  const std::int64_t job = newJob();
  const std::int64_t id = approved(job, 250.0, "Add skylight");
  int notices = 0;
  // Counts the refresh notices sent while billing. The lambda refers to the local counter, so it
  // is removed again within this test.
  const auto listener = FinanceRefreshBus::instance().addListener([&] { ++notices; });

  EXPECT_EQ(wait(service.addToInvoice(id, client_)), std::nullopt);
  // The first call moved the order to invoiced, so the second meets the status check and gets the
  // same text as a draft would.
  EXPECT_EQ(wait(service.addToInvoice(id, client_)), "Change order must be approved first.");
  FinanceRefreshBus::instance().removeListener(listener);

  // The job is new and this is its first change order, hence 001.
  const std::string number = "CO-" + std::to_string(job) + "-001";
  const Json invoices = invoicesOfJob(job);
  ASSERT_EQ(invoices.size(), 1u);
  EXPECT_EQ(invoices[0]["status"], "draft");
  // One line of quantity 1 at 250, without tax, so the amount equals the cost impact.
  EXPECT_EQ(invoices[0]["amount"], "250");
  EXPECT_EQ(invoices[0]["client_id"], std::to_string(client_));
  EXPECT_EQ(invoices[0]["notes"], "Change Order " + number + ": Add skylight");
  EXPECT_EQ(invoices[0]["invoice_number"].get<std::string>().rfind("INV-", 0), 0u);
  const Json items = sql(
      "select description, quantity::text as q, unit_price::text as p from public.invoice_items "
      "where invoice_id = $1::bigint",
      {invoices[0]["id"].get<std::string>()});
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]["description"], number + ": Add skylight");
  EXPECT_EQ(items[0]["q"], "1");
  EXPECT_EQ(items[0]["p"], "250");
  // Invoice, change order and job change together: the order can no longer be billed and the job
  // counts as invoiced.
  EXPECT_EQ(changeOrder(id)["status"], "invoiced");
  EXPECT_EQ(value("select is_invoiced::text from public.jobs where id = $1::bigint",
                  {std::to_string(job)}),
            "true");
  // Two calls but one notice: the refused one created nothing and announces nothing.
  EXPECT_EQ(notices, 1);
}

TEST_F(ChangeOrdersBackendTest, AFailedStatusUpdateLeavesNoInvoiceToBillTwice) {
  auto& service = ChangeOrderService::instance();
  const std::int64_t job = newJob();
  const std::int64_t id = approved(job, 80.0, "Extra outlet");
  // The id in the name keeps the function and trigger apart from those of other runs on the same
  // database.
  const std::string fn = "co_fail_" + std::to_string(id);
  sql("create function public." + fn +
      "() returns trigger language plpgsql as $$ begin "
      "raise exception 'status update failed'; end $$");
  // Fires just for this order and just on the step to invoiced, so the failure comes in the middle
  // of billing and other updates pass.
  sql("create trigger " + fn +
      " before update on public.change_orders for each row when (new.id = " + std::to_string(id) +
      " and new.status = 'invoiced') execute function public." + fn + "()");
  EXPECT_ANY_THROW(wait(service.addToInvoice(id, client_)));
  // The trigger goes first, because PostgreSQL will not drop a function that a trigger still uses.
  sql("drop trigger " + fn + " on public.change_orders");
  sql("drop function public." + fn + "()");
  // The error must undo the whole transaction. An invoice left beside an order that is still
  // approved would let the retry below bill the same work again.
  EXPECT_TRUE(invoicesOfJob(job).empty());
  EXPECT_EQ(changeOrder(id)["status"], "approved");

  // With the trigger gone the same order can be billed, once, which leaves exactly one invoice.
  EXPECT_EQ(wait(service.addToInvoice(id, client_)), std::nullopt);
  EXPECT_EQ(wait(service.addToInvoice(id, client_)), "Change order must be approved first.");
  EXPECT_EQ(invoicesOfJob(job).size(), 1u);
}

TEST_F(ChangeOrdersBackendTest, InvoiceTotalsTaxAndARepeatedNumber) {
  const std::int64_t now = 1'767'225'600'123;  // 2026-01-01, a 13-digit count
  // The fixed clock makes the invoice number predictable, so the clash can be prepared in advance.
  InvoiceService invoices([&] { return now; });
  const std::int64_t job = newJob();
  // Another invoice of the organization already holds the number this moment makes.
  sql("insert into public.invoices (organization_id, invoice_number, client_id, status) "
      "values ($1::uuid, $2, $3::bigint, 'draft')",
      {org_, InvoiceService::invoiceNumberFor(now), std::to_string(client_)});

  const std::int64_t valve = std::stoll(
      value("insert into public.parts (organization_id, part_number, description) "
            "values ($1::uuid, 'V-1', 'Valve') returning id::text",
            {org_}));
  // The lines add up to 2 x 40 + 1 x 20 = 100, and 8.25 % tax makes 108.25. The amount passed as 0
  // does not count when lines are given.
  const auto made = wait(invoices.createInvoice(
      client_,
      {{.description = "Labor", .quantity = Money::fromInt(2), .unitPrice = Money::fromInt(40)},
       {.description = "Valve",
        .quantity = Money::fromInt(1),
        .unitPrice = Money::fromInt(20),
        .partId = valve}},
      0, {.jobId = job, .taxRate = 0.0825}));
  // The number for this moment ends in 25600123, the last eight digits of the count; as it is
  // taken, the next one is used.
  EXPECT_EQ(made.invoiceNumber(), "INV-25600124");
  EXPECT_EQ(made.taxAmount(), 8.25);
  EXPECT_EQ(made.amount(), 108.25);
  EXPECT_EQ(made.status(), "draft");
  const Json units = sql(
      "select coalesce(unit, '') as unit from public.invoice_items where invoice_id = $1::bigint "
      "order by id",
      {std::to_string(made.id())});
  // A line with a part is counted in "ea", one without in "hours".
  EXPECT_EQ(units, Json::parse(R"([{"unit":"hours"},{"unit":"ea"}])"));

  // Without lines the passed amount of 50 is the base. A given tax amount wins over the rate: 50 +
  // 3 = 53, where 20 % would have made 60. The rate is still stored.
  const auto given =
      wait(invoices.createInvoice(client_, {}, 50, {.taxAmount = 3, .taxRate = 0.2}));
  EXPECT_EQ(given.amount(), 53);
  EXPECT_EQ(given.taxRate(), 0.2);
  EXPECT_EQ(value("select count(*)::text from public.invoice_items where invoice_id = $1::bigint",
                  {std::to_string(given.id())}),
            "0");

  // Counted before the two refused calls, so the comparison at the end shows that neither wrote an
  // invoice.
  const std::string before =
      value("select count(*)::text from public.invoices where organization_id = $1::uuid", {org_});
  try {
    wait(invoices.createInvoice(0, {}, 10));
    ADD_FAILURE() << "a client id of 0 was accepted";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Cannot create invoice: choose a client first.");
  }
  // Clears the shared sign-in state, so this has to follow the calls above that need an
  // organization.
  AuthService::instance().setOrganizationContext(std::nullopt);
  AuthService::instance().setCurrentUser(std::nullopt);
  try {
    wait(invoices.createInvoice(client_, {}, 10));
    ADD_FAILURE() << "an invoice without organization was made";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(),
                 "Cannot create invoice: organization not found. Try signing out and back in.");
  }
  EXPECT_EQ(
      value("select count(*)::text from public.invoices where organization_id = $1::uuid", {org_}),
      before);
}

}  // namespace
}  // namespace app
