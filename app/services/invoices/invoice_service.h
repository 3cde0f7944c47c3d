// Invoices, their line items and payments on the backend. A new invoice (with its items, the job's
// invoiced flag and a billed change order or add-on request), an edit (row, items replaced,
// status) and a write-off (lines, lowered amount, status) are each one transaction of a backend
// procedure, so nothing half-made is left behind. Lines are read in the order they were entered.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/database/tables/invoice_items.h"
#include "app/backend/supabase/database/tables/invoices.h"
#include "app/backend/supabase/database/tables/payments.h"
#include "app/models/document_line_input.h"
#include "app/utils/money.h"
#include "base/future.h"
#include "base/json.h"
#include "base/time.h"

namespace app {

struct CreateInvoiceOptions {
  std::optional<base::DateTime> dueDate;
  std::optional<std::int64_t> jobId;  // backend job id
  std::optional<std::string> notes;
  std::optional<std::int64_t> organizationLocationId;
  std::optional<std::string> paymentTerms;
  std::optional<double> taxAmount;
  std::optional<base::Json> taxBreakdown;  // a list of {name, rate, amount}
  std::optional<std::string> taxLocationBasis;
  std::optional<std::int64_t> taxProfileId;
  double taxRate = 0;
  // A change order billed by this invoice: the backend marks it "invoiced" in the same
  // transaction, and refuses when it is missing, not approved or has no positive cost.
  std::optional<std::int64_t> changeOrderId;
  // An approved add-on request billed by this invoice: the backend marks it "invoiced" with the
  // invoice in the same transaction, and refuses when it is missing, not approved, has no
  // positive price or is another client's.
  std::optional<std::int64_t> addonRequestId;
  // Phone calls billed by this invoice: the backend marks them billed in the same transaction.
  std::vector<std::int64_t> callLogIds;
  // Trips of the mileage log billed by this invoice, marked the same way.
  std::vector<std::int64_t> mileageLogIds;
  // The house draw this invoice bills; the backend keeps one invoice per draw.
  std::optional<std::string> houseDrawId;
};

// What an edit stores besides the lines. The job is kept when none is given.
struct InvoiceEdit {
  std::int64_t clientId = 0;
  base::DateTime dueDate;
  std::optional<std::int64_t> jobId;  // backend job id
  double amount = 0;                  // used only when there are no lines
  double taxAmount = 0;
  double taxRate = 0;
  std::optional<std::string> notes;
  std::optional<std::int64_t> organizationLocationId;
  std::optional<std::string> paymentTerms;
  std::optional<base::Json> taxBreakdown;
  std::optional<std::string> taxLocationBasis;
  std::optional<std::int64_t> taxProfileId;
};

// Money events the accounting sync is told of.
enum class InvoiceMoneySignal { invoiceSent, invoicePaid, paymentRecorded };

class InvoiceService {
 public:
  using NowMillis = std::function<std::int64_t()>;  // epoch milliseconds
  using MoneySignalSink = std::function<void(InvoiceMoneySignal)>;

  static InvoiceService& instance();
  explicit InvoiceService(NowMillis now = {});

  // The inserted invoice. Fails with the refusal sentences ("Cannot create invoice: choose a client
  // first.", ...), std::invalid_argument "Enter a valid amount." for an amount, tax amount or rate
  // that is not a finite number, or the backend's error.
  base::Future<InvoicesRow> createInvoice(std::int64_t clientId,
                                          std::vector<DocumentLineInput> lines, double amount,
                                          CreateInvoiceOptions options = {});

  // Stores the invoice with exactly these lines and re-derives its status from what it owes;
  // answers the stored row. Fails with "Cannot update invoice: choose a client first.",
  // "Enter a valid amount." (as create), "Invoice <id> not found after update." or the backend's
  // error, writing nothing.
  base::Future<InvoicesRow> updateInvoice(std::int64_t invoiceId, std::vector<DocumentLineInput> lines,
                                          InvoiceEdit edit);
  // Stores the normalised status (even when unchanged) and tells the accounting sync.
  base::Future<void> updateInvoiceStatus(std::int64_t invoiceId, std::string status);

  // Records money received and re-derives the invoice's status; overpaying is accepted. An amount
  // that is not a finite number fails with std::invalid_argument "Enter a valid payment amount.".
  base::Future<PaymentsRow> recordPayment(std::int64_t invoiceId, std::string method,
                                          std::optional<std::string> notes,
                                          base::DateTime paymentDate, double amount);
  // Writes off part of the balance as a negative line and lowers the amount, in one transaction.
  // Fails with std::invalid_argument carrying writeOffRejection's sentence, or "Invoice not
  // found.", writing nothing.
  base::Future<void> writeOff(std::int64_t invoiceId, std::string reason, double amount);

  // Reads under the caller's row security: another organization's invoice is not found. Backend
  // failures reach the caller.
  base::Future<std::optional<InvoicesRow>> getInvoice(std::int64_t invoiceId);
  // The current organization's invoices (none without one), newest first.
  base::Future<std::vector<InvoicesRow>> getAllInvoices();
  base::Future<std::vector<InvoicesRow>> getInvoicesForClient(std::int64_t clientId);
  // In the order they were entered (write-off lines after the lines they reduce).
  base::Future<std::vector<InvoiceItemsRow>> getItemsForInvoice(std::int64_t invoiceId);
  // Latest payment date first.
  base::Future<std::vector<PaymentsRow>> getPaymentsForInvoice(std::int64_t invoiceId);
  base::Future<Money> getLegacyWriteOffPaidForInvoice(std::int64_t invoiceId);
  // Money received: the payments that are not legacy write-offs (method "write off").
  base::Future<Money> getTotalPaidForInvoice(std::int64_t invoiceId);
  // Amount less money received and legacy write-offs, in cents, never below zero; zero for a
  // missing invoice.
  base::Future<Money> getBalanceForInvoice(std::int64_t invoiceId);

  // The current organization's invoices that still count as owed ("sent", "overdue", "draft",
  // "partial"), latest due date first, and how many they are; their balances summed; money
  // received (legacy write-offs left out) since 00:00 local time on the first of this month.
  base::Future<std::vector<InvoicesRow>> getOutstandingInvoices();
  base::Future<int> countOutstandingInvoices();
  base::Future<Money> getOutstandingBalance();
  base::Future<Money> getIncomeThisMonth();

  // The accounting sync's hook; without one the events go nowhere.
  void setMoneySignalSink(MoneySignalSink sink) { moneySignals_ = std::move(sink); }

  // amount − paid − write-offs rounded to cents (half away from zero), zero when not above zero.
  static Money balanceFrom(Money amount, Money paid, Money writeOffs);
  // An invoice's payments summed: money received, and the legacy write-offs apart.
  struct PaymentSums {
    Money paid;
    Money writeOffs;
  };
  static PaymentSums sumPayments(const std::vector<PaymentsRow>& payments);
  // The invoice's amount less its payments' sums, as balanceFrom; zero for no invoice.
  static Money balanceOf(const std::optional<InvoicesRow>& invoice, const PaymentSums& sums);
  // "paid" when nothing is owed, "partial" when something was received, else the status (none
  // counts as "sent") normalised. A NaN balance or paid figure skips its step.
  static std::string statusAfterPayment(const std::optional<std::string>& status, double balance,
                                        double paid);
  // The sentence refusing a write-off of amount against balance, or none.
  static std::optional<std::string> writeOffRejection(double amount, double balance);
  // A negative line whose description starts with "write-off".
  static bool isWriteOffLineItem(const InvoiceItemsRow& item);
  // The accounting events of a status change: paid for the first time, sent, partial.
  static std::optional<InvoiceMoneySignal> signalFor(const std::optional<std::string>& before,
                                                     const std::string& after);
  // A payments row that records a write-off rather than money received.
  static bool isLegacyWriteOffMethod(const std::optional<std::string>& method);

  // "INV-" and the milliseconds without their first five digits.
  static std::string invoiceNumberFor(std::int64_t epochMillis);
  // A stored status for any text.
  static std::string normalizeStatus(const std::string& status);
  // Subtotal × rate rounded to cents, an exact half away from zero.
  static Money taxFor(Money subtotal, Money rate);

  // How many numbers are tried when the organization already holds the one made.
  static constexpr int kNumberAttempts = 5;

 private:
  void tellStatusChange(const std::optional<std::string>& before, const std::string& after);
  void tell(InvoiceMoneySignal signal);

  NowMillis now_;
  MoneySignalSink moneySignals_;
};

}  // namespace app
