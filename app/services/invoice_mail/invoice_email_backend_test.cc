// The invoice's PDF shared, saved and previewed against the local backend, with the desktop's
// mail composer and viewer stood in for by scripts on PATH and the save dialog by a fake channel.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/services/invoice_mail/invoice_email.h"
#include "app/services/invoices/invoice_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "engine/channels/message_hub.h"
#include "engine/channels/method_channel.h"
#include "platform/files/private_temp.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using supabase::testing::wait;

// Appends its arguments, one a line, to $STUB_DIR/<name>.argv and exits with $STUB_EXIT.
constexpr char kStub[] = R"sh(#!/bin/sh
for a in "$@"; do printf '%s\n' "$a" >> "$STUB_DIR/$(basename "$0").argv"; done
exit "${STUB_EXIT:-0}"
)sh";

// Each test gets its own temporary folder, which holds the stub programs, their recorded arguments
// and any saved files. Environment and endpoint are process-wide, so TearDown has to undo them.
class InvoiceEmailBackendTest : public testing::OwnerBackendTest {
 protected:
  InvoiceEmailBackendTest()
      : OwnerBackendTest({.tag = "invoice-mail", .organization = "Mail Co", .client = "Ann"}) {}

  void SetUp() override {
    OwnerBackendTest::SetUp();
    // The base set-up may have skipped or failed. Stopping here leaves root_ empty, which TearDown
    // uses to know that there is nothing to restore.
    if (IsSkipped() || HasFatalFailure()) return;
    std::string t = fs::temp_directory_path() / "invoice-mail-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable string.
    root_ = ::mkdtemp(t.data());
    for (const char* name : {"xdg-email", "xdg-open"}) {
      std::ofstream(root_ / name) << kStub;
      // The stubs must be executable, or they could not be started by name from PATH.
      fs::permissions(root_ / name, fs::perms::owner_all);
    }
    // Kept for TearDown. The stub folder goes in front, so its xdg-email and xdg-open win over
    // installed ones, while the rest of PATH still provides basename for the script.
    oldPath_ = std::getenv("PATH");
    ::setenv("PATH", (root_.string() + ":" + oldPath_).c_str(), 1);
    ::setenv("STUB_DIR", root_.c_str(), 1);
    ::setenv("STUB_EXIT", "0", 1);
    ui::setAppEndpoint(&hub_.app());
    // Answers every call on the channel with chosen_ as it is at that moment, so a test picks the
    // dialog's result by setting it beforehand.
    dialog_.setMethodCallHandler(
        [this](const ui::MethodCall&) -> base::Future<base::Json> { co_return chosen_; });
    sql("update public.clients set email = 'ann@example.com' where id = $1::bigint",
        {std::to_string(client_)});
  }
  void TearDown() override {
    // Detached first, since hub_ is destroyed with the fixture and the global endpoint must not
    // outlive it.
    ui::setAppEndpoint(nullptr);
    files::PrivateTempDir::instance().removeAll();
    if (!root_.empty()) {
      ::setenv("PATH", oldPath_.c_str(), 1);
      fs::remove_all(root_);
    }
    OwnerBackendTest::TearDown();
  }

  // One line of 2 x 60 = 120, so the payment of 20 in the first test covers only part of it.
  InvoicesRow newInvoice() {
    return wait(InvoiceService::instance().createInvoice(client_,
                                                         {{.description = "Repair",
                                                           .quantity = Money::fromInt(2),
                                                           .unitPrice = Money::fromDouble(60)}},
                                                         0));
  }
  // Gives "" when the program was never started, as the file does not exist then. Repeated starts
  // add to the same file.
  std::string argv(const std::string& program) {
    std::ifstream in(root_ / (program + ".argv"));
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::string status(std::int64_t id) {
    return value("select status from public.invoices where id = $1::bigint", {std::to_string(id)});
  }
  std::string reminders(std::int64_t id) {
    return value(
        "select count(*)::text from public.invoice_reminders where invoice_id = $1::bigint",
        {std::to_string(id)});
  }

  fs::path root_;
  std::string oldPath_;
  // Must stay declared before dialog_, which is built with a pointer into it and is destroyed
  // before it.
  ui::MessageHub hub_;
  ui::MethodChannel dialog_{"baltrune/file_selector", &hub_.platform()};
  base::Json chosen_;
};

TEST_F(InvoiceEmailBackendTest, ASharedInvoiceIsMarkedSentAndPlannedOnce) {
  const auto invoice = newInvoice();
  const std::string number = *invoice.invoiceNumber();
  EXPECT_EQ(wait(sendInvoiceEmail(invoice.id())), std::nullopt);
  const std::string args = argv("xdg-email");
  // The stub writes one argument a line, so a flag and its value appear as neighbouring lines.
  EXPECT_NE(args.find("--subject\nInvoice " + number + "\n"), std::string::npos) << args;
  EXPECT_NE(args.find("--body\nInvoice for ann@example.com\n\nPlease find your invoice " + number +
                      " attached.\n"),
            std::string::npos)
      << args;
  EXPECT_EQ(status(invoice.id()), "sent");
  // One each for before_due, on_due and overdue.
  EXPECT_EQ(reminders(invoice.id()), "3");

  // Again, after a payment: still part-paid, no more reminders.
  wait(InvoiceService::instance().recordPayment(invoice.id(), "Cash", std::nullopt,
                                                base::DateTime::now(), 20));
  EXPECT_EQ(wait(sendInvoiceEmail(invoice.id())), std::nullopt);
  EXPECT_EQ(status(invoice.id()), "partial");
  EXPECT_EQ(reminders(invoice.id()), "3");
}

TEST_F(InvoiceEmailBackendTest, AFailedShareLeavesTheInvoiceAsItWas) {
  const auto invoice = newInvoice();
  // No composer, and the chosen place cannot be written.
  ::setenv("STUB_EXIT", "1", 1);
  // With the composer failing, a save to a chosen place is the other way out. This folder is never
  // created, so that fails too.
  chosen_ = (root_ / "missing-folder" / "out.pdf").string();
  const auto failure = wait(sendInvoiceEmail(invoice.id()));
  EXPECT_TRUE(failure);
  // Compared with the status the invoice was created with, so the test does not depend on its
  // name.
  EXPECT_EQ(status(invoice.id()), *invoice.status());
  EXPECT_EQ(reminders(invoice.id()), "0");
}

TEST_F(InvoiceEmailBackendTest, SavePreviewAndMissingInvoices) {
  const auto invoice = newInvoice();
  // A null answer stands for a dialog closed without a choice.
  chosen_ = nullptr;
  EXPECT_EQ(wait(downloadInvoicePdf(invoice.id())), "Save cancelled.");
  // Chosen without an extension; the file is expected as "saved.pdf".
  chosen_ = (root_ / "saved").string();
  EXPECT_EQ(wait(downloadInvoicePdf(invoice.id())), std::nullopt);
  EXPECT_TRUE(fs::exists(root_ / "saved.pdf"));

  EXPECT_EQ(wait(previewInvoicePdf(invoice.id())), std::nullopt);
  EXPECT_NE(argv("xdg-open").find(".pdf"), std::string::npos);
  ::setenv("STUB_EXIT", "3", 1);
  const auto previewFailure = wait(previewInvoicePdf(invoice.id()));
  // ASSERT rather than EXPECT, because the next line dereferences the value.
  ASSERT_TRUE(previewFailure);
  // rfind with position 0 tests for a prefix, which leaves the wording after it open.
  EXPECT_EQ(previewFailure->rfind("Could not open PDF preview: ", 0), 0u) << *previewFailure;

  const std::int64_t missing = invoice.id() + 1000000;
  EXPECT_EQ(wait(sendInvoiceEmail(missing)), "Invoice not found");
  EXPECT_EQ(wait(downloadInvoicePdf(missing)), "Invoice not found");
  EXPECT_EQ(wait(previewInvoicePdf(missing)), "Invoice not found");
}

}  // namespace
}  // namespace app
