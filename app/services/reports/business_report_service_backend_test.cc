// The business report on a seeded local backend: the write-off example, invoice health's exact
// status and write-off rules, the six months of a February window in several zones with a
// payment late on a month's last evening, technicians' and clients' revenue, more rows than the
// server's cap, and a malformed payment failing the report.
#include "app/services/reports/business_report_service.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/services/testing/owner_backend_test.h"
#include "base/debug_log.h"
#include "base/testing/scoped_time_zone.h"

namespace app {
namespace {

using supabase::testing::wait;

// Seeds rows for the fixture's organization through SQL and reads the report back at a fixed
// moment. The helpers use `zone_` at the time of the call, and `report()` does the same with
// `now_`, so a test that changes either does so before it inserts or reads.
class BusinessReportBackendTest : public testing::OwnerBackendTest {
 protected:
  BusinessReportBackendTest() : OwnerBackendTest({.tag = "business-report"}) {}

  BusinessReport report() { return wait(BusinessReportService::instance().loadReportAt(now_)); }

  // Time stamps are local wall-clock text ("2026-01-31 23:30") in the zone the test runs in.
  std::string invoice(double amount, const std::string& status, const std::string& created,
                      std::int64_t client = 0, std::int64_t job = 0) {
    return value(
        "insert into public.invoices (organization_id, amount, status, created_at, client_id, "
        "job_id) values ($1::uuid, $2::float8, nullif($3, ''), $4::timestamp at time zone $5, "
        "nullif($6, '0')::bigint, nullif($7, '0')::bigint) returning id::text",
        {org_, std::to_string(amount), status, created, zone_, std::to_string(client),
         std::to_string(job)});
  }
  void payment(const std::string& invoiceId, double amount, const std::string& method,
               const std::string& date) {
    // An empty invoice id is stored as null. Such a payment belongs to no invoice and can reach
    // the report only through its date, which is all that the monthly income tests need.
    sql("insert into public.payments (organization_id, invoice_id, amount, method, payment_date) "
        "values ($1::uuid, nullif($2, '')::bigint, $3::float8, $4, $5::timestamp at time zone $6)",
        {org_, invoiceId, std::to_string(amount), method, date, zone_});
  }
  void line(const std::string& invoiceId, const std::string& description, double quantity,
            double unitPrice) {
    // Adding a line leaves the invoice's stored amount to the test: these helpers never work one
    // out from the other, so a test has to give an amount that already fits its lines.
    sql("insert into public.invoice_items (organization_id, invoice_id, description, quantity, "
        "unit_price) values ($1::uuid, $2::bigint, $3, $4::float8, $5::float8)",
        {org_, invoiceId, description, std::to_string(quantity), std::to_string(unitPrice)});
  }
  std::int64_t job(const std::string& code, const std::string& status, const std::string& created) {
    // Returns the row's numeric id, which `invoice` and `assign` take. The `code` goes to the text
    // column `job_id` and is not what other rows refer to.
    return std::stoll(value(
        "insert into public.jobs (organization_id, job_id, title, status, created_at) values "
        "($1::uuid, $2, 'Job', nullif($3, ''), $4::timestamp at time zone $5) returning id::text",
        {org_, code, status, created, zone_}));
  }
  std::int64_t technician(const std::string& name) {
    return std::stoll(
        value("insert into public.technicians (organization_id, full_name, is_active) "
              "values ($1::uuid, $2, true) returning id::text",
              {org_, name}));
  }
  void assign(std::int64_t jobId, std::int64_t tech) {
    sql("insert into public.job_technicians (organization_id, job_id, technician_id) values "
        "($1::uuid, $2::bigint, $3::bigint)",
        {org_, std::to_string(jobId), std::to_string(tech)});
  }
  std::int64_t client(const std::string& first, const std::string& last,
                      std::optional<std::string> company) {
    // A missing company and an empty one are different cases for the report, so the flag in `$5`
    // decides between null and the text in `$4`. First and last names have no such case: "" is
    // stored as null.
    return std::stoll(value(
        "insert into public.clients (organization_id, client_id, first_name, last_name, "
        "company_name) values ($1::uuid, gen_random_uuid()::text, nullif($2, ''), nullif($3, ''), "
        "case when $5 then $4 end) returning id::text",
        {org_, first, last, company.value_or(""), company ? "true" : "false"}));
  }

  std::string zone_ = "UTC";
  // Built from local fields when the fixture is constructed. A test that switches the time zone
  // has to build it again, or it would stand for another wall-clock time there. February 15 puts
  // the window's start at September 1, 2025.
  base::DateTime now_ = base::DateTime::local(2026, 2, 15, 12);
};

// The stored amount is already net of the write-off line: 2 × 100 − 50 = 150. Invoiced adds the 50
// back to reach 200, and 200 − 100 collected − 50 written off leaves 50 open. The average ticket
// uses the stored 150 instead.
TEST_F(BusinessReportBackendTest,
       AWriteOffLineIsAddedBackSoInvoicedLessCollectedLessWrittenOffIsOpen) {
  const std::string inv = invoice(150, "sent", "2026-01-10 09:00");
  line(inv, "Labour", 2, 100);
  line(inv, "Write-off: Customer dispute", 1, -50);
  payment(inv, 100, "Card", "2026-01-12 10:00");
  const BusinessReport r = report();
  const InvoiceSummary& s = r.invoiceSummary;
  EXPECT_DOUBLE_EQ(s.totalInvoiced, 200);
  EXPECT_DOUBLE_EQ(s.totalCollected, 100);
  EXPECT_DOUBLE_EQ(s.totalWrittenOff, 50);
  EXPECT_DOUBLE_EQ(s.totalInvoiced - s.totalCollected - s.totalWrittenOff, 50) << "still open";
  EXPECT_DOUBLE_EQ(r.avgTicket, 150) << "the stored amount, after the write-off";
}

TEST_F(BusinessReportBackendTest,
       InvoiceHealthCountsExactStatusesAndLeavesDraftsAndOlderInvoicesOut) {
  const std::string paid = invoice(100, "paid", "2025-10-01 08:00");
  payment(paid, 100, "Cash", "2025-10-02 08:00");
  // Invoice health follows the invoice's creation date and takes in its payments whatever their
  // date, giving 100 + 5 = 105 collected. Monthly income follows the payment date, so these 5
  // appear in no month.
  payment(paid, 5, "Cash", "2025-08-15 08:00");  // dated before the window, still collected
  const std::string pending = invoice(40, "pending", "2025-11-01 08:00");
  // A payment by this method settles the invoice without being money received: the 40 goes to the
  // written-off total and not to the collected one.
  payment(pending, 40, "Write Off", "2025-11-03 08:00");
  const std::string overdue = invoice(60, "overdue", "2025-12-01 08:00");
  // A negative line alone does not make a write-off; the description decides. This one is not
  // added back, while the next is matched despite its leading spaces and capitals, so the invoice
  // counts as 60 + 5 = 65.
  line(overdue, "Discount", 1, -10);  // not a write-off
  line(overdue, "  WRITE-OFF partial", 1, -5);
  // A draft is left out of the invoiced total and also out of the average's divisor, which is why
  // the average below divides by 4 and not by 5.
  invoice(500, "draft", "2026-01-05 08:00");
  invoice(70, "", "2026-02-01 08:00");  // no status set: not a draft
  // Created one minute before the window opens, so it adds nothing to the paid count, the invoiced
  // or collected totals or the average. Its payment falls on the window's first instant.
  const std::string older = invoice(900, "paid", "2025-08-31 23:59");
  payment(older, 900, "Card", "2025-09-01 00:00");
  // Three spellings count as completed here: "Completed", "complete" and "Invoiced". A job in
  // progress and one with no status count in the total only, which gives 3 of 5.
  job("J-1", "Completed", "2025-09-10 08:00");
  job("J-2", "complete", "2025-09-10 08:00");
  job("J-3", "Invoiced", "2025-09-10 08:00");
  job("J-4", "In Progress", "2025-09-10 08:00");
  job("J-5", "", "2025-09-10 08:00");
  job("J-6", "Completed", "2025-08-31 08:00");  // before the window

  const BusinessReport r = report();
  const InvoiceSummary& s = r.invoiceSummary;
  EXPECT_EQ(s.paidCount, 1);
  EXPECT_EQ(s.overdueCount, 1);
  EXPECT_DOUBLE_EQ(s.totalInvoiced, 100 + 40 + 65 + 70);
  EXPECT_DOUBLE_EQ(s.totalCollected, 105);
  EXPECT_DOUBLE_EQ(s.totalWrittenOff, 40 + 5);
  // The average uses stored amounts, so the overdue invoice enters as 60 although it was invoiced
  // as 65: 270 / 4 = 67.5.
  EXPECT_DOUBLE_EQ(r.avgTicket, (100 + 40 + 60 + 70) / 4.0);
  EXPECT_EQ(r.jobCompletion.totalJobs, 5);
  EXPECT_EQ(r.jobCompletion.completedJobs, 3);
  // The older invoice's payment is dated in the window, so it is income all the same.
  ASSERT_EQ(r.monthlyIncome.size(), 6u);
  EXPECT_DOUBLE_EQ(r.monthlyIncome[0].amount, 900);
}

TEST_F(BusinessReportBackendTest,
       AFebruaryWindowRunsFromSeptemberAndPaymentsCountInTheirLocalMonth) {
  for (const char* zone : {"UTC", "America/New_York", "Asia/Tokyo", "Pacific/Auckland"}) {
    SCOPED_TRACE(zone);
    // The zone is set before `now_` is built and before the report runs, since both depend on
    // local time. `zone_` carries the same name to the database, so that both sides read "23:30"
    // as one instant.
    base::testing::ScopedTimeZone tz(zone);
    zone_ = zone;
    now_ = base::DateTime::local(2026, 2, 28, 23, 59);
    // Each pass inserts the same payments again. Without this the sums of the earlier zones would
    // pile up in the later ones.
    sql("delete from public.payments where organization_id = $1::uuid", {org_});
    payment("", 10, "Card", "2025-08-31 23:30");  // before the window
    payment("", 20, "Card", "2025-09-01 00:00");
    // In New York this is 04:30 UTC on February 1, so grouping by UTC month would move the 30 to
    // February. The next payment covers the other direction: 00:15 on February 1 in Tokyo is still
    // January 31 in UTC.
    payment("", 30, "Card", "2026-01-31 23:30");  // January here, whatever UTC says
    payment("", 40, "Card", "2026-02-01 00:15");
    payment("", 45, "Card", "2026-02-28 23:30");
    payment("", 50, "Card", "2026-03-01 00:30");  // next month: read, in no entry

    EXPECT_EQ(BusinessReportService::windowStart(now_), base::DateTime::local(2025, 9, 1));
    const BusinessReport r = report();
    ASSERT_EQ(r.monthlyIncome.size(), 6u);
    std::vector<std::string> labels;
    std::vector<double> amounts;
    for (const auto& m : r.monthlyIncome) {
      labels.push_back(m.label());
      amounts.push_back(m.amount);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"Sep", "Oct", "Nov", "Dec", "Jan", "Feb"}));
    // February holds 40 + 45 = 85. Months without a payment stay in the list as 0 instead of being
    // skipped, so a position always stands for the same month.
    EXPECT_EQ(amounts, (std::vector<double>{20, 0, 0, 0, 30, 85}));
    EXPECT_EQ(r.monthlyIncome[0].month, base::DateTime::local(2025, 9, 1));
  }
}

// Also through the server whose row cap is a few rows, since each set is past it here.
class BusinessReportServersTest : public BusinessReportBackendTest,
                                  public ::testing::WithParamInterface<bool> {
 protected:
  // The suite's parameter picks the server: true goes through the one with the low row cap, false
  // through the plain one. Both must give the same report.
  std::string backendUrl() override { return GetParam() ? env_->rowCapUrl : env_->url; }
};

INSTANTIATE_TEST_SUITE_P(Servers, BusinessReportServersTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "RowCap" : "Plain"; });

// The window applies to the job's creation date for technicians and to the invoice's for clients.
// A job's payments count in full for each of its technicians and are not split: Bo has 250 + 50 +
// 80 = 380 and Ann 300, more together than the 380 paid.
TEST_P(BusinessReportServersTest,
       TechniciansEarnEveryPaymentOfTheirWindowJobsAndClientsRankByBilling) {
  const std::int64_t ann = technician("Ann Lee"), bo = technician("Bo"), cy = technician("Cy Old");
  const std::int64_t shared = job("J-10", "Completed", "2025-12-01 08:00");
  const std::int64_t solo = job("J-11", "Completed", "2026-01-01 08:00");
  const std::int64_t old = job("J-9", "Completed", "2025-06-01 08:00");
  assign(shared, ann);
  assign(shared, bo);
  assign(solo, bo);
  assign(old, cy);
  // An invoice made before the window still pays its job's technicians, in full.
  const std::string early = invoice(300, "paid", "2025-07-01 08:00", 0, shared);
  payment(early, 250, "Card", "2025-07-02 08:00");
  payment(early, 50, "Write Off", "2025-07-03 08:00");
  // A draft still earns for the job's technician, because payments count there whatever the
  // invoice's status. For clients a draft does not count, so the 1000 billed to the blank client
  // below is left out and 200 remains.
  const std::string later = invoice(80, "draft", "2026-01-02 08:00", 0, solo);
  payment(later, 80, "Cash", "2026-01-03 08:00");
  const std::string oldInv = invoice(999, "paid", "2025-06-02 08:00", 0, old);
  payment(oldInv, 999, "Cash", "2025-06-03 08:00");

  const std::int64_t acme = client("Wile", "Coyote", std::string("Acme"));
  // An empty company name, not a missing one: the report shows it as it is and does not fall back
  // to "Road Runner". The next client has no company at all, so the person's name is used.
  const std::int64_t blank = client("Road", "Runner", std::string(""));
  const std::int64_t person = client("Mary", "", std::nullopt);
  invoice(100, "sent", "2025-10-01 08:00", acme);
  invoice(250, "sent", "2025-10-02 08:00", acme);
  invoice(200, "sent", "2025-10-03 08:00", blank);
  invoice(400, "sent", "2025-10-04 08:00", person);
  invoice(1000, "draft", "2025-10-05 08:00", blank);

  const BusinessReport r = report();
  ASSERT_EQ(r.techRevenue.size(), 2u) << "a technician of older jobs only is not listed";
  EXPECT_EQ(r.techRevenue[0].name, "Bo");
  EXPECT_DOUBLE_EQ(r.techRevenue[0].revenue, 380);
  EXPECT_EQ(r.techRevenue[1].name, "Ann Lee");
  EXPECT_DOUBLE_EQ(r.techRevenue[1].revenue, 300) << "write-offs count as revenue here";

  ASSERT_EQ(r.topClients.size(), 3u);
  EXPECT_EQ(r.topClients[0].name, "Mary") << "first and last name, trimmed";
  EXPECT_DOUBLE_EQ(r.topClients[0].revenue, 400);
  EXPECT_EQ(r.topClients[1].name, "Acme");
  EXPECT_DOUBLE_EQ(r.topClients[1].revenue, 350);
  EXPECT_EQ(r.topClients[2].name, "") << "an empty company name is still the name";
  EXPECT_DOUBLE_EQ(r.topClients[2].revenue, 200);
}

TEST_F(BusinessReportBackendTest, MoreRowsThanTheServerCapAreAllCounted) {
  // 1,200 invoices of the window with two payments and two lines each: past the 1,000 rows a
  // read returns and past one request's ids.
  sql("insert into public.invoices (organization_id, amount, status, created_at) "
      "select $1::uuid, 10, 'sent', '2026-01-10'::timestamptz + g * interval '1 minute' "
      "from generate_series(1, 1200) g",
      {org_});
  // The cross join gives every invoice both payments, 3 by card and 1 written off. The date is in
  // the middle of the month, so it falls in January in any time zone.
  sql("insert into public.payments (organization_id, invoice_id, amount, method, payment_date) "
      "select i.organization_id, i.id, m.amount, m.method, '2026-01-20'::timestamptz "
      "from public.invoices i, (values (3::float8, 'Card'), (1::float8, 'Write Off')) m(amount, "
      "method) "
      "where i.organization_id = $1::uuid",
      {org_});
  // The two lines come to 12 − 2 = 10, the stored amount. The second is a write-off by
  // description, so each invoice counts as 12 invoiced.
  sql("insert into public.invoice_items (organization_id, invoice_id, description, quantity, "
      "unit_price) select i.organization_id, i.id, d.text, 1, d.price "
      "from public.invoices i, (values ('Parts', 12::float8), ('Write-off: rest', -2::float8)) "
      "d(text, price) where i.organization_id = $1::uuid",
      {org_});
  const BusinessReport r = report();
  EXPECT_DOUBLE_EQ(r.invoiceSummary.totalInvoiced, 1200 * 12);
  EXPECT_DOUBLE_EQ(r.invoiceSummary.totalCollected, 1200 * 3);
  // Each invoice has 1 written off by payment and 2 by line. January's income below is 3 + 1 = 4
  // for each, because income counts a write-off payment like any other.
  EXPECT_DOUBLE_EQ(r.invoiceSummary.totalWrittenOff, 1200 * 3);
  EXPECT_DOUBLE_EQ(r.monthlyIncome[4].amount, 1200 * 4);
  EXPECT_DOUBLE_EQ(r.avgTicket, 10);
}

TEST_F(BusinessReportBackendTest,
       APaymentWithoutAmountFailsTheReportAndWithoutAnOrganizationItIsEmpty) {
  std::vector<std::string> console;
  // The sink refers to the local `console`, so it has to be taken out again before the test ends.
  // That happens before the first assertion that could return early.
  base::setDebugConsoleSink([&](std::string_view l) { console.emplace_back(l); });
  invoice(100, "sent", "2026-01-10 09:00");
  sql("insert into public.payments (organization_id, payment_date) values ($1::uuid, "
      "'2026-01-11')",
      {org_});
  EXPECT_ANY_THROW(report());
  base::setDebugConsoleSink(nullptr);
  ASSERT_FALSE(console.empty());
  // `rfind` with position 0 matches only at the start, so this checks the prefix and leaves the
  // error's own text open.
  EXPECT_EQ(console.back().rfind("BusinessReportService.loadReport error: ", 0), 0u)
      << console.back();

  // The payment without an amount is still stored, so a report that read it would fail again.
  // Getting an empty one shows that the organization is checked first. The months are then an
  // empty list, not six zeros.
  AuthService::instance().setOrganizationContext(std::nullopt);
  const BusinessReport empty = report();
  EXPECT_TRUE(empty.monthlyIncome.empty());
  EXPECT_TRUE(empty.techRevenue.empty());
  EXPECT_EQ(empty.invoiceSummary.totalInvoiced, 0);
  EXPECT_EQ(empty.jobCompletion.totalJobs, 0);
}

}  // namespace
}  // namespace app
