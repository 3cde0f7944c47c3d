// The current organization's invoices and their payments as the two CSV files an accounting
// service imports, shared together.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/services/sharing/desktop_share.h"
#include "base/future.h"
#include "base/time.h"

namespace app {

struct QuickBooksCsvPayment {
  std::optional<base::DateTime> paymentDate;
  std::optional<double> amount;
  std::optional<std::string> method;
  std::optional<std::string> notes;
};

struct QuickBooksCsvInvoice {
  std::int64_t id = 0;
  std::optional<std::string> invoiceNumber;
  // The client's name; none when the invoice has no client or its row was not found.
  std::optional<std::string> customer;
  std::optional<base::DateTime> createdAt;
  std::optional<base::DateTime> dueDate;
  std::optional<double> amount;
  std::optional<std::string> status;
  std::optional<std::string> notes;
  std::vector<QuickBooksCsvPayment> payments;
};

struct QuickBooksCsvFiles {
  std::string invoices;
  std::string payments;
};

// Both files' text. Throws std::runtime_error for an invoice without number or amount and a
// payment without date or amount.
QuickBooksCsvFiles buildQuickBooksCsv(const std::vector<QuickBooksCsvInvoice>& invoices);

// The company name when there is one, else first and last name joined and trimmed (maybe empty).
std::string quickBooksClientName(const std::optional<std::string>& companyName,
                                 const std::optional<std::string>& firstName,
                                 const std::optional<std::string>& lastName);

// The invoices newest first with their clients' names and their payments, read in pages.
base::Future<std::vector<QuickBooksCsvInvoice>> readQuickBooksExportRows(
    std::string organizationId);

struct QuickBooksExportOptions {
  ShareFiles share;  // the desktop's folder dialog and mail composer when empty
  std::function<std::int64_t()> nowMillis;  // the clock when empty
};

// None once both files were handed to the share; otherwise the text of what stopped the export,
// and nothing was shared. Never fails.
base::Future<std::optional<std::string>> exportInvoicesQuickBooksCsv();
base::Future<std::optional<std::string>> exportInvoicesQuickBooksCsv(
    QuickBooksExportOptions options);

}  // namespace app
