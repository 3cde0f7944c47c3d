// Invoices and their line items on the backend. An invoice, its items, the job's invoiced flag and
// (when one is billed) the change order's status are written in one transaction by the backend's
// create_invoice procedure, so nothing half-made is left behind.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/database/tables/invoice_items.h"
#include "app/backend/supabase/database/tables/invoices.h"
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
  // Phone calls billed by this invoice: the backend marks them billed in the same transaction.
  std::vector<std::int64_t> callLogIds;
};

class InvoiceService {
 public:
  using NowMillis = std::function<std::int64_t()>;  // epoch milliseconds

  static InvoiceService& instance();
  explicit InvoiceService(NowMillis now = {});

  // The inserted invoice. Fails with the refusal sentences ("Cannot create invoice: choose a client
  // first.", ...) or the backend's error.
  base::Future<InvoicesRow> createInvoice(std::int64_t clientId,
                                          std::vector<DocumentLineInput> lines, double amount,
                                          CreateInvoiceOptions options = {});

  // Reads under the caller's row security: another organization's invoice is not found. Backend
  // failures reach the caller.
  base::Future<std::optional<InvoicesRow>> getInvoice(std::int64_t invoiceId);
  // Highest id first, which is the order editors and documents list the lines in.
  base::Future<std::vector<InvoiceItemsRow>> getItemsForInvoice(std::int64_t invoiceId);
  // Money received: the payments that are not legacy write-offs (method "write off").
  base::Future<Money> getTotalPaidForInvoice(std::int64_t invoiceId);
  // Amount less money received and legacy write-offs, in cents, never below zero; zero for a
  // missing invoice.
  base::Future<Money> getBalanceForInvoice(std::int64_t invoiceId);

  // amount − paid − write-offs rounded to cents (half away from zero), zero when not above zero.
  static Money balanceFrom(Money amount, Money paid, Money writeOffs);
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
  NowMillis now_;
};

}  // namespace app
