// The key figures against the local backend: this month's income from local midnight on the
// first without write-offs, the balance of many outstanding invoices, and only the current
// organization's money for a member of two.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "app/services/dashboard/dashboard_data_service.h"
#include "app/services/invoices/invoice_service.h"
#include "app/services/testing/organization_backend_test.h"
#include "base/time.h"
#include "platform/http/testing/rounds_counter.h"

namespace app {
namespace {

using supabase::testing::wait;

// The device's figures answer nothing: only the backend's are looked at here.
DashboardKpiSources backendOnly() {
  // The three money sources stay empty on purpose: loadKpis fills them with InvoiceService, which
  // is what these tests exercise. Everything else is answered here, so neither the app state nor
  // the device database is consulted.
  DashboardKpiSources s;
  s.groups = [] { return DashboardKpiSources::Groups{}; };
  s.jobs = [] { return base::Future<std::vector<GetJobsRow>>::ready({}); };
  s.jobsOfDay = [](std::int64_t, std::int64_t) {
    return base::Future<std::vector<GetJobsCopyRow>>::ready({});
  };
  s.parts = [] { return base::Future<std::vector<GetPartsRow>>::ready({}); };
  return s;
}

// Sets the zone of the whole process for one scope and puts the former one back, so local midnight
// in a test does not depend on the machine. Code on other threads sees the change too.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    // Copied into a string at once, since the pointer from getenv may not survive the setenv
    // below.
    const char* saved = std::getenv("TZ");
    if (saved) saved_ = saved;
    had_ = saved != nullptr;
    setenv("TZ", zone, 1);
    // Makes the C library take up the new TZ value; the destructor needs the same call after
    // restoring it.
    tzset();
  }
  ~ScopedTimeZone() {
    if (had_)
      setenv("TZ", saved_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::string saved_;
  // Tells a TZ that was unset from one set to an empty string, as the two are restored
  // differently.
  bool had_ = false;
};

class DashboardFiguresBackendTest : public testing::OrganizationBackendTest {
 protected:
  void SetUp() override {
    OrganizationBackendTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it has to be
    // checked here before a client is created.
    if (IsSkipped() || HasFatalFailure()) return;
    client_ = newClient(orgId_, "Ann");
  }

  // Stores one invoice and returns its id. The current organization's invoices share client_,
  // while each call for another organization creates a client there. Values travel as text and are
  // cast in the SQL, and the random number keeps invoices from colliding.
  std::int64_t invoice(const std::string& org, const std::string& amount,
                       const std::string& status) {
    const std::int64_t client = org == orgId_ ? client_ : newClient(org, "Cy");
    return idOf(
        "insert into public.invoices (organization_id, client_id, amount, status, invoice_number) "
        "values ($1::uuid, $2::bigint, $3::double precision, $4, 'INV-' || gen_random_uuid()) "
        "returning id",
        {org, std::to_string(client), amount, status});
  }
  // The default date is the text 'now', which Postgres turns into the current time when it casts
  // it to timestamptz.
  void pay(const std::string& org, std::int64_t invoiceId, const std::string& amount,
           const std::string& method, const std::string& date = "now") {
    sql("insert into public.payments (organization_id, invoice_id, amount, method, payment_date) "
        "values ($1::uuid, $2::bigint, $3::double precision, $4, $5::timestamptz)",
        {org, std::to_string(invoiceId), amount, method, date});
  }
  // Builds a new service for each load, so two loads in one test share only what the app's
  // singletons hold.
  DashboardKpiData load() { return wait(DashboardDataService(backendOnly()).loadKpis()); }

  std::int64_t client_ = 0;
};

// The rounds of reads the key figures wait for before the panel shows them: a read added in series
// shows here.
TEST_F(DashboardFiguresBackendTest, TheKeyFiguresTakeOneRoundOfReads) {
  pay(orgId_, invoice(orgId_, "500", "partial"), "20", "Cash");
  // Created once the invoice and payment are stored, so that only the load's own requests matter
  // to the count.
  http::testing::ClientRounds rounds;
  const DashboardKpiData data = load();
  // A failed read would leave 0 here, so this shows that the single round did bring an answer.
  EXPECT_EQ(data.outstandingInvoices, 1);
  EXPECT_EQ(rounds.rounds(), 1) << rounds.requests() << " requests";
}

TEST_F(DashboardFiguresBackendTest, IncomeCountsFromLocalMidnightOnTheFirstWithoutWriteOffs) {
  const ScopedTimeZone zone("America/Chicago");
  const base::DateTime now = base::DateTime::now();
  // Local midnight on the first of the month, in the zone set above.
  const base::DateTime first = base::DateTime::local(now.year(), now.month(), 1);
  auto utc = [](const base::DateTime& t) { return t.toUtc().toIso8601String(); };
  const std::int64_t id = invoice(orgId_, "5000", "partial");
  pay(orgId_, id, "10", "Cash", utc(first.add(std::chrono::minutes(30))));
  // In Chicago this is 01:00 or 02:00 UTC on the first, so a month counted from UTC midnight would
  // wrongly take in the 300.
  pay(orgId_, id, "300", "Card",
      utc(first.subtract(std::chrono::hours(4))));  // 20:00 the day before
  pay(orgId_, id, "20", "Check");
  pay(orgId_, id, "400", "Write Off");

  const DashboardKpiData data = load();
  // Just 10 and 20: the 300 belongs to last month and the 400 is a write-off.
  EXPECT_EQ(data.incomeThisMonth, Money::fromInt(30));
  EXPECT_EQ(data.incomeThisMonthFormatted(), "$30.00");
  // The balance knows no month: all three payments, 10 + 300 + 20 = 330, lower it, and so does the
  // write-off.
  EXPECT_EQ(data.outstandingBalance, Money::fromInt(5000 - 330 - 400));
  EXPECT_EQ(data.outstandingInvoices, 1);
}

// More invoices than one answer holds: every one is counted, drafts among them, and the balance
// is the sum of each invoice's own.
TEST_F(DashboardFiguresBackendTest, TheBalanceOfManyInvoicesIsTheSumOfTheirOwn) {
  constexpr int kInvoices = 1500;
  // Postgres arrays start at 1, hence 1 + i % 4. For i = 6 the row is INV-B6, a draft of 100 + 6 +
  // 6 * 0.125 = 106.75.
  sql("insert into public.invoices (organization_id, client_id, amount, status, invoice_number) "
      "select $1::uuid, $2::bigint, 100 + (i % 97) + (i % 7) * 0.125, "
      "(array['sent','overdue','draft','partial'])[1 + i % 4], 'INV-B' || i "
      "from generate_series(0, $3::int - 1) as i",
      {orgId_, std::to_string(client_), std::to_string(kInvoices)});
  // Paid and void invoices owe nothing here.
  invoice(orgId_, "777", "paid");
  invoice(orgId_, "888", "void");
  // A payment on every third invoice, a write-off on every fifth, one overpaid.
  sql("insert into public.payments (organization_id, invoice_id, amount, method, payment_date) "
      "select organization_id, id, 40.005, 'Cash', now() from public.invoices "
      "where organization_id = $1::uuid and invoice_number like 'INV-B%' "
      "and substr(invoice_number, 6)::int % 3 = 0",
      {orgId_});
  // The digits of 'INV-B15' begin at character 6, so substr gives back i. Invoice 15 is divisible
  // by both 3 and 5 and gets a payment as well as a write-off.
  sql("insert into public.payments (organization_id, invoice_id, amount, method, payment_date) "
      "select organization_id, id, 15, 'write off', now() from public.invoices "
      "where organization_id = $1::uuid and invoice_number like 'INV-B%' "
      "and substr(invoice_number, 6)::int % 5 = 0",
      {orgId_});
  // Invoice 7 is for 107 and gets no other payment, so 1000 goes far past what it owes.
  sql("insert into public.payments (organization_id, invoice_id, amount, method, payment_date) "
      "select organization_id, id, 1000, 'Cash', now() from public.invoices "
      "where organization_id = $1::uuid and invoice_number = 'INV-B7'",
      {orgId_});

  Money expected;
  // Rebuilds each row of the SQL above in Money. For i = 15 the amount is 100 + 15 + 0.125 =
  // 115.125, with 40.005 paid and 15 written off.
  for (int i = 0; i < kInvoices; ++i) {
    const Money amount =
        Money::fromInt(100 + i % 97) + *Money::parse("0.125") * Money::fromInt(i % 7);
    Money paid = i % 3 == 0 ? *Money::parse("40.005") : Money();
    if (i == 7) paid += Money::fromInt(1000);
    const Money writeOffs = i % 5 == 0 ? Money::fromInt(15) : Money();
    // Applied per invoice, so the overpaid one is treated by the service's own rule before it
    // enters the sum.
    expected += InvoiceService::balanceFrom(amount, paid, writeOffs);
  }

  const DashboardKpiData data = load();
  EXPECT_EQ(data.outstandingInvoices, kInvoices);
  EXPECT_EQ(data.outstandingBalance, expected);
}

TEST_F(DashboardFiguresBackendTest, AMemberOfTwoOrganizationsSeesOnlyTheCurrentOnesMoney) {
  // With the user a member of both organizations, membership no longer keeps their money apart;
  // only the current organization does.
  sql("insert into public.organization_members (organization_id, user_id, role) values "
      "($1::uuid, $2::uuid, 'owner')",
      {otherOrgId_, SupaLoom::client()->auth().currentUser()->id});
  const std::int64_t ours = invoice(orgId_, "100", "sent");
  invoice(orgId_, "20", "draft");
  pay(orgId_, ours, "30", "Cash");
  const std::int64_t theirs = invoice(otherOrgId_, "500", "overdue");
  invoice(otherOrgId_, "60", "partial");
  invoice(otherOrgId_, "70", "sent");
  pay(otherOrgId_, theirs, "200", "Card");

  const DashboardKpiData mine = load();
  EXPECT_EQ(mine.incomeThisMonth, Money::fromInt(30));
  // 100 - 30 from the sent invoice plus the whole draft of 20.
  EXPECT_EQ(mine.outstandingBalance, Money::fromInt(90));
  EXPECT_EQ(mine.outstandingInvoices, 2);

  // Switches the organization without a new sign-in. InvoiceService stays the same instance, so
  // the next load also shows that nothing of the first organization's figures lingers.
  AuthService::instance().setOrganizationContext(
      OrganizationContext{.organizationId = otherOrgId_, .role = "owner"});
  const DashboardKpiData other = load();
  EXPECT_EQ(other.incomeThisMonth, Money::fromInt(200));
  // 500 - 200 + 60 + 70, over three invoices.
  EXPECT_EQ(other.outstandingBalance, Money::fromInt(430));
  EXPECT_EQ(other.outstandingInvoices, 3);
}

// Against the server whose row cap is a few rows: the figures still take every invoice and
// payment, however the reads are split.
class DashboardFiguresPastTheRowCapTest : public DashboardFiguresBackendTest {
 protected:
  // Falls back to the ordinary server so that SetUp still has an address; the test then skips
  // itself.
  std::string backendUrl() override {
    return env_->rowCapUrl.empty() ? env_->url : env_->rowCapUrl;
  }
};

TEST_F(DashboardFiguresPastTheRowCapTest, EveryInvoiceAndPaymentIsCounted) {
  if (env_->rowCapUrl.empty()) GTEST_SKIP() << "no row-cap server";
  constexpr int kInvoices = 7;
  Money balance;
  Money income;
  for (int i = 0; i < kInvoices; ++i) {
    const std::int64_t id = invoice(orgId_, std::to_string(100 + i), i % 2 ? "sent" : "partial");
    pay(orgId_, id, "10", "Cash");
    // Invoices 0, 3 and 6 get a write-off and the others a second payment. Both take 5 off the
    // balance, but only the payment is income: 10 for invoice 0, 15 for invoice 1.
    pay(orgId_, id, "5", i % 3 ? "Card" : "write off");
    balance += Money::fromInt(100 + i - 15);
    income += Money::fromInt(i % 3 ? 15 : 10);
  }
  // A paid invoice that must show in neither the count nor the balance.
  invoice(orgId_, "999", "paid");

  const DashboardKpiData data = load();
  EXPECT_EQ(data.outstandingInvoices, kInvoices);
  EXPECT_EQ(data.outstandingBalance, balance);
  EXPECT_EQ(data.incomeThisMonth, income);
}

}  // namespace
}  // namespace app
