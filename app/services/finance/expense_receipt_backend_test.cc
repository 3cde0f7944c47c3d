// Expense receipts and trip or project reports on the local backend: the tier and status the
// backend decides on filing, the review gate of each role, direct status writes refused, a report
// submitted with its draft receipts, photos stored under names of their own, and the accounting
// mark on approval.
#include <gtest/gtest.h>
#include <glib.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/services/accounting/qbo_auto_sync_service.h"
#include "app/services/finance/expense_receipt_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "platform/prefs/preferences.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::wait;

// Signs in an owner through the base fixture and swaps the preferences for an in-memory store,
// where the accounting mark can be read. The tests act through the service but check through SQL,
// so they see what was stored and not what the service reports.
class ExpenseReceiptBackendTest : public testing::OwnerBackendTest {
 protected:
  ExpenseReceiptBackendTest()
      : OwnerBackendTest({.tag = "expenses", .organization = "Receipts Co",
                          .otherOrganization = true}) {}

  void SetUp() override {
    OwnerBackendTest::SetUp();
    // A skipped or failed base set-up leaves nothing to test. GoogleTest still runs TearDown in
    // that case.
    if (IsSkipped() || HasFatalFailure()) return;
    prefs::Preferences::setInstanceForTesting(prefs_);
  }
  void TearDown() override {
    // The preferences instance is global, so it is reset here or the next test would inherit this
    // one's store.
    prefs::Preferences::setInstanceForTesting(nullptr);
    OwnerBackendTest::TearDown();
  }

  ExpenseReceiptService& service() { return ExpenseReceiptService::instance(); }
  // Only the amount and the options vary between tests. The spaces around "notes" are deliberate:
  // a description is expected to be stored untrimmed.
  std::optional<std::int64_t> file(double amount, ExpenseReceiptOptions options = {}) {
    return wait(service().submitReceipt("fuel", " notes ", base::DateTime::now(), "Fuel Stop",
                                        Money::fromDouble(amount), std::move(options)));
  }
  // Reads the row as JSON straight from the database. The table name is joined into the SQL, so
  // pass a literal; only the id is a bound parameter.
  Json row(const char* table, std::int64_t id) {
    return Json::parse(value(std::string("select to_jsonb(t)::text from public.") + table +
                                 " t where id = $1::bigint",
                             {std::to_string(id)}));
  }
  // A receipt stored as the database owner, past the app's rules.
  std::int64_t storedReceipt(double amount, const std::string& tier,
                             const std::string& status = "submitted") {
    // An empty tier is stored as null through nullif. Writing the row directly allows combinations
    // that filing would not produce, such as 30 under "manager" where a filed 40 becomes "auto".
    return std::stoll(value(
        "insert into public.expense_receipts (organization_id, amount, category, status, "
        "approval_tier) values ($1::uuid, $2::float8, 'other', $3, nullif($4, '')) returning "
        "id::text",
        {org_, std::to_string(amount), status, tier}));
  }
  // The service does not wait for the accounting event, so its write may still be pending when a
  // call returns. Up to 20 non-blocking turns of the main loop let it land before the key is read;
  // none means no mark was left.
  std::optional<std::string> accountingReason() {
    for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
    return prefs_->getString(std::string(QboAutoSyncService::kPendingPrefix) + "reason_" + org_);
  }
  // The mark stays in the store for the whole test, so it is cleared before a step that checks it.
  // Otherwise an earlier approval would answer for a later one.
  void clearAccountingMark() {
    wait(prefs_->remove(std::string(QboAutoSyncService::kPendingPrefix) + "reason_" + org_));
  }
  // Returns the error text, or a fixed text when the call went through. Tests compare against that
  // fixed text, which proves a refusal without depending on the database's wording.
  std::string refusalOf(base::Future<Json> f) {
    try {
      wait(std::move(f));
    } catch (const std::exception& e) {
      return e.what();
    }
    return "<no refusal>";
  }

  // GoogleTest builds a new fixture object for each test, so the store starts empty each time.
  std::shared_ptr<prefs::InMemoryPreferences> prefs_ =
      std::make_shared<prefs::InMemoryPreferences>();
};

TEST_F(ExpenseReceiptBackendTest, TheBackendDecidesALooseReceiptsTierAndStatus) {
  const struct {
    double amount;
    const char* tier;
    const char* status;
  } cases[] = {{40, "auto", "approved"}, {120, "manager", "submitted"},
               {200.01, "owner", "submitted"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.amount);
    clearAccountingMark();
    const auto id = file(c.amount);
    ASSERT_TRUE(id);
    const Json stored = row("expense_receipts", *id);
    EXPECT_EQ(stored["approval_tier"], c.tier);
    EXPECT_EQ(stored["status"], c.status);
    EXPECT_EQ(stored["submitted_by"], ownerId_);
    EXPECT_EQ(stored["description"], " notes ");
    // An automatic approval names the person who filed as the reviewer and leaves the accounting
    // mark. A receipt that waits for review has neither.
    const bool approved = std::string(c.status) == "approved";
    EXPECT_EQ(stored["reviewed_by"], approved ? Json(ownerId_) : Json());
    EXPECT_EQ(accountingReason(), approved ? std::optional<std::string>("expenseApproved")
                                           : std::nullopt);
  }
  // The organization's own thresholds hold in the backend too.
  sql("update public.organizations set workflow_settings = "
      "'{\"reimbursement_auto_approve_under_usd\": 10}' where id = $1::uuid",
      {org_});
  // The same amount of 40 was "auto" in the first case; with the automatic line lowered to 10 it
  // needs a manager.
  EXPECT_EQ(row("expense_receipts", *file(40))["approval_tier"], "manager");
}

TEST_F(ExpenseReceiptBackendTest, AMemberCannotWriteAStatusOrForgeAnApproval) {
  const auto id = file(300);
  ASSERT_TRUE(id);
  signInMember("tech", "technician");
  // These two writes go to the table directly and not through the service, so the refusal has to
  // come from the backend itself.
  auto update = SupaLoom::client()->from("expense_receipts");
  update.update({{"status", "approved"}}).eq("id", *id);
  EXPECT_NE(refusalOf(update.execute()), "<no refusal>");
  auto forged = SupaLoom::client()->from("expense_receipts");
  forged.insert({{"organization_id", org_}, {"amount", 900}, {"category", "tools"},
                 {"status", "approved"}, {"approval_tier", "auto"}});
  EXPECT_NE(refusalOf(forged.execute()), "<no refusal>");
  // An error alone does not prove that nothing was written, so the stored rows are checked as
  // well. The amount 900 appears only in the forged insert, so counting it finds just that row.
  EXPECT_EQ(row("expense_receipts", *id)["status"], "submitted");
  EXPECT_EQ(value("select count(*)::text from public.expense_receipts where amount = 900 and "
                  "organization_id = $1::uuid",
                  {org_}),
            "0");
}

TEST_F(ExpenseReceiptBackendTest, TheReviewGateByRoleTierAndAmount) {
  const std::string owner500 = "Only the owner can approve expenses over $500.";
  const struct {
    const char* role;
    double amount;
    const char* tier;
    std::optional<std::string> refusal;
  } cases[] = {
      {"technician", 30, "manager", "Only admins can review expenses."},
      {"admin", 300, "owner", owner500},
      {"admin", 100, "owner", owner500},  // an owner-tier item of a smaller amount
      {"admin", 600, "manager", owner500},
      {"admin", 150, "manager", std::nullopt},
      {"admin", 150, "", std::nullopt},  // no tier counts as standard
  };
  // Tier and amount each stop an admin on their own: 100 under "owner" and 600 under "manager" are
  // both refused, while 150 under "manager" passes. A case without a refusal text expects the
  // receipt to end up approved.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.role) + " " + std::to_string(c.amount) + " " + c.tier);
    // The previous pass ended with a member signed in, so each pass starts again from the owner.
    signInOwner();
    const auto id = storedReceipt(c.amount, c.tier);
    signInMember(std::string("gate-") + c.role, c.role);
    EXPECT_EQ(wait(service().updateStatus(id, "approved")), c.refusal);
    EXPECT_EQ(row("expense_receipts", id)["status"], c.refusal ? "submitted" : "approved");
  }
  signInOwner();
  const auto ownerTier = storedReceipt(300, "owner");
  // "submitted" is a valid stored status but not an outcome of a review. Neither refused call
  // changes the receipt, so the same one can be approved below.
  EXPECT_EQ(wait(service().updateStatus(ownerTier, "submitted")), "Invalid status.");
  EXPECT_EQ(wait(service().updateStatus(ownerTier + 1000, "approved")), "Receipt not found.");
  clearAccountingMark();
  EXPECT_EQ(wait(service().updateStatus(ownerTier, "approved")), std::nullopt);
  const Json approved = row("expense_receipts", ownerTier);
  EXPECT_EQ(approved["reviewed_by"], ownerId_);
  EXPECT_EQ(approved["rejection_reason"], nullptr);
  EXPECT_EQ(accountingReason(), "expenseApproved");
  // The owner line moves with the organization's setting, written in whole dollars.
  sql("update public.organizations set workflow_settings = "
      "'{\"reimbursement_require_owner_over_usd\": 750.4}' where id = $1::uuid",
      {org_});
  // The gate covers rejecting as well as approving: an admin may not reject this receipt either,
  // and gets the same text. The limit of 750.4 is shown as $750.
  const auto big = storedReceipt(900, "owner");
  signInMember("gate-admin-750", "admin");
  EXPECT_EQ(wait(service().updateStatus(big, "rejected")),
            "Only the owner can approve expenses over $750.");
}

TEST_F(ExpenseReceiptBackendTest, AReportCollectsDraftReceiptsAndIsSubmittedOnce) {
  // A title of blanks counts as empty, so no report is created and no id comes back.
  EXPECT_EQ(wait(service().createReport({.title = "   "})), std::nullopt);
  const auto jobId = std::stoll(value(
      "insert into public.jobs (organization_id, job_id, title) values ($1::uuid, "
      "gen_random_uuid()::text, 'Dallas') returning id::text",
      {org_}));
  const auto report = wait(service().createReport(
      {.title = " Dallas install ", .kind = "project", .purpose = "  ", .jobId = jobId}));
  ASSERT_TRUE(report);
  // The title is stored trimmed, and a purpose of blanks is stored as null and not as an empty
  // text.
  Json stored = row("expense_reports", *report);
  EXPECT_EQ(stored["title"], "Dallas install");
  EXPECT_EQ(stored["status"], "draft");
  EXPECT_EQ(stored["purpose"], nullptr);
  EXPECT_EQ(stored["job_id"], jobId);
  // The refusal leaves the report a draft, so receipts can still be added to it below.
  EXPECT_EQ(wait(service().submitReport(*report)),
            "Add at least one receipt before submitting this trip or project.");

  const auto first = file(90, {.jobId = jobId, .reportId = report});
  const auto second = file(80, {.jobId = jobId, .reportId = report});
  ASSERT_TRUE(first && second);
  // A receipt on a report is not judged when it is filed: it stays a draft without a tier until
  // the whole report is submitted.
  const Json draft = row("expense_receipts", *first);
  EXPECT_EQ(draft["status"], "draft");
  EXPECT_EQ(draft["approval_tier"], nullptr);

  clearAccountingMark();
  EXPECT_EQ(wait(service().submitReport(*report)), std::nullopt);
  stored = row("expense_reports", *report);
  EXPECT_EQ(stored["status"], "submitted");
  EXPECT_EQ(stored["approval_tier"], "manager");  // 170 in all
  // Both receipts take over the status and tier that were decided for the report's sum.
  for (auto id : {*first, *second}) {
    EXPECT_EQ(row("expense_receipts", id)["status"], "submitted");
    EXPECT_EQ(row("expense_receipts", id)["approval_tier"], "manager");
  }
  // The report now waits for a manager, and only an approval leaves an accounting mark.
  EXPECT_EQ(accountingReason(), std::nullopt);
  EXPECT_EQ(wait(service().submitReport(*report)), "That trip or project is already submitted.");
  // A closed report is signalled by an exception, unlike a missing sign-in, which gives no id. The
  // wait inside the helper passes the exception on.
  try {
    file(5, {.reportId = report});
    ADD_FAILURE() << "a receipt went on a submitted report";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "That trip or project is already submitted.");
  }
  EXPECT_EQ(wait(service().submitReport(*report + 1000)), "That trip or project was not found.");

  // A rejection is written to the report and every receipt on it.
  EXPECT_EQ(wait(service().updateReportStatus(*report, "draft")), "Invalid status.");
  EXPECT_EQ(wait(service().updateReportStatus(*report, "rejected")), std::nullopt);
  // The service makes one call for the report; the backend carries the rejection and the reviewer
  // to each receipt.
  for (auto id : {*first, *second}) {
    const Json receipt = row("expense_receipts", id);
    EXPECT_EQ(receipt["status"], "rejected");
    EXPECT_EQ(receipt["reviewed_by"], ownerId_);
  }
  const auto groups = wait(service().listReports());
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0]["status"], "rejected");
}

TEST_F(ExpenseReceiptBackendTest, PhotosAreStoredUnderNamesOfTheirOwnAndCounted) {
  // The first name has an upper-case extension and the second has none, which covers both ways of
  // finding the extension for the stored path.
  const auto id = file(12.5, {.images = {{"\xff\xd8 one", "front.JPG"}, {"\xff\xd8 two", "back"}}});
  ASSERT_TRUE(id);
  const Json photos = Json::parse(value(
      "select jsonb_agg(jsonb_build_object('url', image_url, 'name', file_name, 'order', "
      "sort_order) order by sort_order)::text from public.expense_receipt_images where "
      "receipt_id = $1::bigint",
      {std::to_string(*id)}));
  ASSERT_EQ(photos.size(), 2u);
  EXPECT_EQ(photos[0]["name"], "front.JPG");
  EXPECT_EQ(photos[1]["order"], 1);
  // The path starts with the organization's id and its extension is lower case, while the file
  // name in the photo row keeps "front.JPG" as given. The first photo's path is also the receipt's
  // own address.
  const std::string front = photos[0]["url"], back = photos[1]["url"];
  EXPECT_TRUE(front.starts_with(org_ + "/") && front.ends_with(".jpg")) << front;
  EXPECT_NE(front, back);
  EXPECT_EQ(row("expense_receipts", *id)["receipt_image_url"], front);

  // A photo stored already is kept as it is, under the name "receipt.jpg".
  const auto kept = file(3, {.existingImageUrl = org_ + "/stored.jpg",
                             .images = {{"ignored", "x.png"}}});
  ASSERT_TRUE(kept);
  // The existing address wins over new photos: x.png was offered too, yet the one photo row is the
  // stored picture.
  EXPECT_EQ(value("select file_name from public.expense_receipt_images where receipt_id = "
                  "$1::bigint",
                  {std::to_string(*kept)}),
            "receipt.jpg");
  // A receipt with an address but no photo rows counts one.
  const auto bare = storedReceipt(7, "manager");
  sql("update public.expense_receipts set receipt_image_url = 'x/y.jpg' where id = $1::bigint",
      {std::to_string(bare)});

  // The first two counts come from photo rows, 2 and 1. The last receipt has no such rows, so its
  // count falls back on the address in the receipt itself.
  std::map<std::int64_t, std::int64_t> counts;
  const auto listed = wait(service().listReceipts());
  for (const auto& receipt : listed)
    counts[receipt["id"].get<std::int64_t>()] = receipt["image_count"].get<std::int64_t>();
  EXPECT_EQ(counts[*id], 2);
  EXPECT_EQ(counts[*kept], 1);
  EXPECT_EQ(counts[bare], 1);
}

}  // namespace
}  // namespace app
