// The QuickBooks export against the local backend: the current organization's invoices only, with
// their clients and payments, every one once across pages, shared as two files named alike; a
// refusal shares nothing.
#include "app/custom_code/actions/export_invoices_quickbooks_csv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "app/services/testing/owner_backend_test.h"

namespace app {
namespace {

using supabase::testing::wait;

// A file that cannot be opened reads as empty text, so a wrong path shows up as a content mismatch
// and not as an exception.
std::string readAll(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

class QuickBooksExportBackendTest : public testing::OwnerBackendTest {
 protected:
  // The tag and the organization's name go to the base fixture, which provides org_ and ownerId_
  // for the statements below.
  QuickBooksExportBackendTest() : OwnerBackendTest({.tag = "qbo-csv", .organization = "Export"}) {}

  void SetUp() override {
    OwnerBackendTest::SetUp();
    // A skip or a fatal failure inside the base set-up only leaves that function, so this one has
    // to stop by itself before it uses the backend.
    if (IsSkipped() || HasFatalFailure()) return;
    // The owner also belongs to a second organization, whose invoices the backend shows too.
    secondOrg_ = value("insert into public.organizations (name) values ('Second') returning id");
    // Membership in both organizations is what gives the first test its point: the export has to
    // choose by the current organization, not by what the owner may read.
    sql("insert into public.organization_members (organization_id, user_id, role) "
        "values ($1::uuid, $2::uuid, 'owner')",
        {secondOrg_, ownerId_});
  }

  // amount "" stores null; created: a local date-time text.
  std::int64_t invoice(const std::string& org, const std::string& number, const std::string& amount,
                       std::optional<std::int64_t> client, const std::string& created,
                       const std::string& notes = "") {
    // nullif turns the empty texts for amount, client and notes into null before the casts,
    // because '' casts neither to double precision nor to bigint. The due date is 30 days after
    // creation: 2026-03-01 gives 2026-03-31.
    return std::stoll(value(
        "insert into public.invoices (organization_id, invoice_number, amount, client_id, "
        "created_at, due_date, status, notes) values ($1::uuid, $2, nullif($3, '')::double "
        "precision, nullif($4, '')::bigint, $5::timestamp, $5::timestamp + interval '30 days', "
        "'sent', nullif($6, '')) returning id::text",
        {org, number, amount, client ? std::to_string(*client) : "", created, notes}));
  }
  void pay(const std::string& org, std::int64_t invoiceId, const std::string& amount,
           const std::string& date, const std::string& method) {
    // An empty method is stored as null, which the export writes as Other.
    sql("insert into public.payments (organization_id, invoice_id, amount, payment_date, method) "
        "values ($1::uuid, $2::bigint, $3::double precision, $4::timestamp, nullif($5, ''))",
        {org, std::to_string(invoiceId), amount, date, method});
  }

  std::optional<std::string> runExport() {
    // Both lists are emptied first, so after a refused run they are empty and cannot hold the
    // files of an earlier run.
    shared_.clear();
    contents_.clear();
    return wait(
        exportInvoicesQuickBooksCsv({.share = [this](SharedFiles files) -> base::Future<void> {
                                       shared_.push_back(files);
                                       // The texts are read while the share is still running,
                                       // because the files are gone once the export has completed.
                                       for (const auto& path : files.paths)
                                         contents_.push_back(readAll(path));
                                       co_return;
                                     },
                                     .nowMillis = [] { return std::int64_t{1767225600123}; }}));
  }

  std::string secondOrg_;
  // One entry for each call of the share, so its size tells whether the export shared and how
  // often.
  std::vector<SharedFiles> shared_;
  // The files' texts in the order of their paths; with a single share, 0 is the invoices file and
  // 1 the payments file.
  std::vector<std::string> contents_;
};

TEST_F(QuickBooksExportBackendTest, OnlyTheCurrentOrganizationsInvoicesWithClientsAndPayments) {
  // This client has a company and a first name, so the expected customer also shows that the
  // company wins, and the comma in it forces quotes.
  const std::int64_t acme = std::stoll(value(
      "insert into public.clients (organization_id, client_id, company_name, first_name) values "
      "($1::uuid, gen_random_uuid()::text, 'Acme, Inc.', 'Ann') returning id::text",
      {org_}));
  const std::int64_t ann = newClient(org_, "Ann");
  const std::int64_t older = invoice(org_, "INV-1", "12.5", acme, "2026-03-01 10:00", "=SUM(A1)");
  invoice(org_, "INV-2", "-20", ann, "2026-03-02 10:00");
  invoice(org_, "INV-3", "7", std::nullopt, "2026-03-03 10:00");
  invoice(org_, "INV-4", "8", ann + 100000, "2026-03-04 10:00");  // client row gone
  pay(org_, older, "5", "2026-03-05 09:00", "Cash");
  pay(org_, older, "2.5", "2026-03-06 09:00", "");
  // The other organization's invoice and payment would each add a line to one of the compared
  // files, so a missing filter on either table fails the test.
  const std::int64_t theirs =
      invoice(secondOrg_, "THEIRS-1", "99", std::nullopt, "2026-03-09 10:00");
  pay(secondOrg_, theirs, "99", "2026-03-09 11:00", "Cash");

  ASSERT_EQ(runExport(), std::nullopt);
  // Both files travel in one call of the share, not in one call each.
  ASSERT_EQ(shared_.size(), 1u);
  EXPECT_EQ(shared_[0].subject, "Baltrune Export (QuickBooks Import)");
  EXPECT_EQ(shared_[0].mimeType, "text/csv");
  ASSERT_EQ(shared_[0].paths.size(), 2u);
  // The number in both names is what nowMillis returned, so the two files of one export can be
  // matched.
  EXPECT_EQ(std::filesystem::path(shared_[0].paths[0]).filename(),
            "oskendel_invoices_1767225600123.csv");
  EXPECT_EQ(std::filesystem::path(shared_[0].paths[1]).filename(),
            "oskendel_payments_1767225600123.csv");
  // The rows were inserted oldest first and are expected newest first. The amount -20 is written
  // as -20.00 without the apostrophe that the memo starting with = receives.
  EXPECT_EQ(contents_[0],
            "InvoiceNo,Customer,InvoiceDate,DueDate,ItemAmount,Status,Memo\n"
            "INV-4,Customer,2026-03-04,2026-04-03,8.00,sent,\n"
            "INV-3,Customer,2026-03-03,2026-04-02,7.00,sent,\n"
            "INV-2,Ann,2026-03-02,2026-04-01,-20.00,sent,\n"
            "INV-1,\"Acme, Inc.\",2026-03-01,2026-03-31,12.50,sent,'=SUM(A1)\n");
  // Payments carry their invoice's number and not its id; only INV-1 has payments, and they keep
  // the order of their dates.
  EXPECT_EQ(contents_[1],
            "InvoiceNo,PaymentDate,Amount,Method,Memo\n"
            "INV-1,2026-03-05,5.00,Cash,\n"
            "INV-1,2026-03-06,2.50,Other,\n");
  // Shared files do not stay behind.
  for (const auto& path : shared_[0].paths) EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(QuickBooksExportBackendTest, NoInvoicesShareHeadersAndAMissingAmountSharesNothing) {
  // An organization without invoices is no refusal: the share still gets two files, each with its
  // header alone.
  ASSERT_EQ(runExport(), std::nullopt);
  ASSERT_EQ(contents_.size(), 2u);
  EXPECT_EQ(contents_[0], "InvoiceNo,Customer,InvoiceDate,DueDate,ItemAmount,Status,Memo\n");
  EXPECT_EQ(contents_[1], "InvoiceNo,PaymentDate,Amount,Method,Memo\n");

  // A complete invoice stands beside the one without an amount, so the test shows that the good
  // row is not shared on its own.
  invoice(org_, "INV-1", "3", std::nullopt, "2026-03-01 10:00");
  const std::int64_t bad = invoice(org_, "INV-2", "", std::nullopt, "2026-03-02 10:00");
  const auto error = runExport();
  ASSERT_TRUE(error);
  // The error has to contain the row's database id, which identifies the invoice whatever its
  // number is.
  EXPECT_NE(error->find(std::to_string(bad)), std::string::npos) << *error;
  EXPECT_TRUE(shared_.empty());
}

TEST_F(QuickBooksExportBackendTest, EveryInvoiceAndPaymentOnceAcrossPages) {
  constexpr int kCount = 2001;  // past two page boundaries
  // Invoice g is numbered P-g and created g minutes after the start of 2026, so no two creation
  // times are equal and newest first means exactly P-2001 down to P-1.
  sql("insert into public.invoices (organization_id, invoice_number, amount, created_at, status) "
      "select $1::uuid, 'P-' || g, g, timestamp '2026-01-01' + g * interval '1 minute', 'sent' "
      "from generate_series(1, $2::int) g",
      {org_, std::to_string(kCount)});
  // One payment for each invoice, so the payments file has to show the same numbers in the same
  // order as the invoices file.
  sql("insert into public.payments (organization_id, invoice_id, amount, payment_date, method) "
      "select organization_id, id, 1, created_at, 'Cash' from public.invoices "
      "where organization_id = $1::uuid",
      {org_});

  ASSERT_EQ(runExport(), std::nullopt);
  ASSERT_EQ(contents_.size(), 2u);
  // Takes the first field of each line after the header. Splitting at plain commas and newlines
  // works because numbers like P-17 and the other values here are never quoted.
  const auto numbers = [](const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = text.find('\n') + 1;  // past the header
    while (at < text.size()) {
      // Each line has to end with a newline: otherwise end would be npos, end + 1 would wrap to 0
      // and the loop would begin again at the header.
      const std::size_t end = text.find('\n', at);
      out.push_back(text.substr(at, text.find(',', at) - at));
      at = end + 1;
    }
    return out;
  };
  std::vector<std::string> newestFirst;
  for (int i = kCount; i >= 1; --i) newestFirst.push_back("P-" + std::to_string(i));
  // Comparing the whole lists catches a row lost or repeated at a page boundary as well as a wrong
  // order.
  EXPECT_EQ(numbers(contents_[0]), newestFirst);
  EXPECT_EQ(numbers(contents_[1]), newestFirst);
}

TEST_F(QuickBooksExportBackendTest, AFailedShareIsReported) {
  // nowMillis is left empty here, so this run takes its file names from the clock.
  const auto error =
      wait(exportInvoicesQuickBooksCsv({.share = [](SharedFiles) -> base::Future<void> {
        // The co_return that is never reached makes the lambda a coroutine, so the exception is
        // raised in a coroutine's body and reaches the export through the future it waits for.
        throw std::runtime_error("no mail program");
        co_return;
      }}));
  EXPECT_EQ(error, "no mail program");
}

}  // namespace
}  // namespace app
