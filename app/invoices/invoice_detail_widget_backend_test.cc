// The invoice detail screen with the app's own services against the local backend, signed in as
// the organization's owner: a check payment and a write-off entered through the sheets land in the
// backend and come back as the new balance, status and lines; a write-off above the balance is
// refused with the service's sentence and changes nothing.
#include "app/invoices/invoice_detail_widget.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/services/testing/owner_backend_test.h"
#include "app/wexloom/nav/router_test_support.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "platform/http/testing/rounds_counter.h"

namespace app {
namespace {

using namespace ui;
using namespace ui::find;

// Drives the detail screen with real reads and writes and compares two views of the same invoice:
// the rows on the screen and the columns in the database. SetUp inserts an invoice of 100 with
// status 'sent' by SQL, opens it above the invoice list and returns once its balance shows, so a
// test starts on a loaded screen. The helpers share invoiceId_ and h_, and those that touch the
// screen need h_ to be alive. A test that enters two things in a row must let the first message go
// before it waits for the second.
class InvoiceDetailBackendTest : public testing::OwnerBackendTest {
 protected:
  InvoiceDetailBackendTest() : OwnerBackendTest({.tag = "invoice-detail", .client = "Ann"}) {}

  void SetUp() override {
    OwnerBackendTest::SetUp();
    // A skip or a fatal failure in the base class returns only from the base's SetUp, so without
    // this check the insert below would still run.
    if (IsSkipped() || HasFatalFailure()) return;
    invoiceId_ = std::stoll(
        sql("insert into public.invoices (organization_id, client_id, amount, status, "
            "invoice_number, payment_terms) values ($1::uuid, $2::bigint, 100, 'sent', 'INV-D1', "
            "'net_15') returning id",
            {org_, std::to_string(client_)})
            .at(0)
            .at("id")
            .get<std::string>());
    // The detail is pushed over the list, and the reads it starts take real time, so the wait for
    // the balance has to follow.
    h_ = std::make_unique<testing::RouterHarness>("/invoices");
    h_->settle();
    (void)h_->router->push("/invoice-detail?invoiceId=" + std::to_string(invoiceId_));
    waitForBalance("$100.00");
  }
  void TearDown() override {
    // The screen goes first, so that it is gone when the base class takes down what it set up.
    h_.reset();
    OwnerBackendTest::TearDown();
  }

  // Gives a placeholder instead of failing when the row is absent, because the waits call it
  // before the first load has drawn any rows. The last Text in a row is the value; the label comes
  // before it.
  std::string shownRow(const std::string& label) {
    const auto row = byKey(ValueKey("invoice-row-" + label));
    if (!h_->t.exists(row)) return "(none)";
    return h_->t.props<RawTextProps>(descendant(row, byKind("Text")).last()).text;
  }
  void waitForBalance(const std::string& balance) {
    h_->t.pumpUntil([&] { return shownRow("Balance due") == balance; }, "balance " + balance);
    h_->settle();
  }
  // The query must take the invoice id as $1 and name its one column v, cast to text where it is a
  // number, since the value is read as a string. No row and a null give different placeholders.
  std::string column(const std::string& query) {
    const auto rows = sql(query, {std::to_string(invoiceId_)});
    if (rows.empty()) return "(no row)";
    return rows.at(0).at("v").is_null() ? "(null)" : rows.at(0).at("v").get<std::string>();
  }
  // Any message ends the wait, so an older one must be gone before this is called or its text
  // would be taken for the answer.
  void writeOff(const std::string& amount) {
    h_->tapKey("invoice-write-off");
    h_->type("write-off-amount", amount);
    h_->tapKey("write-off-confirm");
    h_->t.pumpUntil([&] { return !h_->t.snackBarText().empty(); }, "the write-off's message");
  }

  std::int64_t invoiceId_ = 0;
  std::unique_ptr<testing::RouterHarness> h_;
};

// The rounds of reads between opening the screen and its balance showing: a read added in series
// shows here.
TEST_F(InvoiceDetailBackendTest, ItsFirstContentTakesOneRoundOfReads) {
  // The screen opened by SetUp is dropped before counting starts, and the new one is created after
  // it, so only the new screen's reads are counted.
  h_.reset();
  http::testing::ClientRounds rounds;
  h_ = std::make_unique<testing::RouterHarness>("/invoice-detail?invoiceId=" +
                                                std::to_string(invoiceId_));
  h_->t.pumpUntil([&] { return shownRow("Balance due") == "$100.00"; }, "the balance");
  EXPECT_EQ(rounds.rounds(), 1) << rounds.requests() << " requests";
}

TEST_F(InvoiceDetailBackendTest, APaymentAndAWriteOffComeBackAsTheNewBalance) {
  EXPECT_EQ(shownRow("Terms"), "Net 15");
  // No card account and no financing set up: neither block.
  EXPECT_FALSE(h_->t.exists(byKey(ValueKey("invoice-collect"))));
  EXPECT_FALSE(h_->shows("Client financing"));

  h_->tapKey("invoice-record-payment");
  h_->type("payment-amount", "40");
  h_->tapKey("payment-method");
  h_->t.tap(text("Check").last());
  h_->settle();
  h_->type("payment-check-number", "12");
  h_->tapKey("payment-save");
  waitForBalance("$60.00");
  EXPECT_EQ(h_->t.snackBarText(), "$40.00 Check payment recorded.");
  // In SQL, joining with || gives null when any part is null, so this one comparison also shows
  // that method, notes and amount are all set.
  EXPECT_EQ(column("select method || '|' || notes || '|' || amount::text as v from public.payments "
                   "where invoice_id = $1"),
            "Check|Check #12|40");
  EXPECT_EQ(shownRow("Status"), "partial");
  EXPECT_TRUE(h_->t.exists(textContaining("Check \u00b7 Check #12")));
  h_->waitOutSnackBar();

  // Two cents above the remaining $60.00. The stored amount and the balance shown are both checked
  // afterwards.
  writeOff("60.02");
  EXPECT_TRUE(h_->t.snackBarText().starts_with("Write-off failed: Invalid argument(s): "))
      << h_->t.snackBarText();
  EXPECT_EQ(column("select amount::text as v from public.invoices where id = $1"), "100");
  EXPECT_EQ(shownRow("Balance due"), "$60.00");
  h_->waitOutSnackBar();

  writeOff("60");
  EXPECT_EQ(h_->t.snackBarText(), "$60.00 written off (Bad Debt).");
  waitForBalance("$0.00");
  // A write-off lowers the invoice's amount and leaves the payment alone: 100 - 60 = 40, which the
  // $40 check covers, so the status becomes paid.
  EXPECT_EQ(column("select amount::text as v from public.invoices where id = $1"), "40");
  EXPECT_EQ(column("select status as v from public.invoices where id = $1"), "paid");
  EXPECT_TRUE(h_->t.exists(textContaining("Bad Debt")));
  EXPECT_FALSE(h_->t.exists(byKey(ValueKey("invoice-record-payment"))));
}

TEST_F(InvoiceDetailBackendTest, SendingMarkingSentAndRemindingGoThroughTheQueueAndTheReminders) {
  h_->tapKey("invoice-email");
  h_->t.pumpUntil([&] { return !h_->t.snackBarText().empty(); }, "the refusal");
  EXPECT_EQ(h_->t.snackBarText(), "Bad state: Add a client email before sending invoice INV-D1.");
  h_->waitOutSnackBar();

  // Changed behind the screen's back and without a reload, so the second attempt succeeds only if
  // sending looks at the stored client again.
  sql("update public.clients set email = 'ann@example.com' where id = $1::bigint",
      {std::to_string(client_)});
  h_->tapKey("invoice-email");
  h_->t.pumpUntil([&] { return !h_->t.snackBarText().empty(); }, "the queue's answer");
  EXPECT_TRUE(h_->t.snackBarText().starts_with("Queued for confirm.")) << h_->t.snackBarText();
  EXPECT_EQ(sql("select count(*)::text as n from public.plan_confirmations where organization_id "
                "= $1::uuid and status = 'pending'",
                {org_})
                .at(0)
                .at("n"),
            "1");
  // That bar stays until it is dismissed.
  ScaffoldMessenger::of(h_->t.findOne(byType<InvoiceDetailWidget>())).hideCurrentSnackBar();
  h_->settle();

  // Money received stays visible when the invoice is marked sent again.
  sql("update public.invoices set status = 'partial' where id = $1::bigint",
      {std::to_string(invoiceId_)});
  // The screen still shows "sent" from its last load, so seeing "partial" proves that the tap
  // caused a reload.
  h_->tapKey("invoice-mark-sent");
  h_->t.pumpUntil([&] { return shownRow("Status") == "partial"; }, "the reload");
  EXPECT_EQ(column("select status as v from public.invoices where id = $1"), "partial");

  h_->tapKey("invoice-reminder");
  h_->t.pumpUntil([&] { return h_->t.snackBarText() == "Payment reminder scheduled"; },
                  "the reminder");
  EXPECT_EQ(
      column("select count(*)::text as v from public.invoice_reminders where invoice_id = $1"),
      "1");
}

}  // namespace
}  // namespace app
