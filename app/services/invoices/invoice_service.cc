#include "app/services/invoices/invoice_service.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "app/backend/supabase/database/tables/payments.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/services/foundation/app_logger.h"
#include "app/services/identity/auth_service.h"
#include "app/services/invoices/finance_refresh_bus.h"
#include "app/services/jobs/job_invoice_status_service.h"
#include "app/utils/line_item_units.h"
#include "base/clock.h"
#include "platform/supabase/errors.h"

namespace app {
namespace {

constexpr const char* kTag = "InvoiceService";

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string trim(const std::string& s) {
  const auto a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

base::Json itemJson(const DocumentLineInput& line) {
  base::Json item{{"description", line.description},
                  {"quantity", line.quantity.toJson()},
                  {"unit_price", line.unitPrice.toJson()}};
  if (line.listPrice) item["list_price"] = line.listPrice->toJson();
  if (line.discountPercent) item["discount_percent"] = line.discountPercent->toJson();
  if (line.serviceItemId) item["service_item_id"] = *line.serviceItemId;
  if (line.partId) item["part_id"] = *line.partId;
  if (auto unit = LineItemUnits::infer(line.description, line.partId, {.unit = line.unit}))
    item["unit"] = *unit;
  return item;
}

template <typename T>
base::Json orNull(const std::optional<T>& v) {
  return v ? base::Json(*v) : base::Json();
}

bool numberTaken(const supabase::PostgrestException& e) {
  return e.code() == "23505" && (e.message().find("invoice_number") != std::string::npos ||
                                 e.details().find("invoice_number") != std::string::npos);
}

bool statusRejected(const supabase::PostgrestException& e) {
  const std::string all = e.code() + " " + e.message() + " " + e.details();
  return all.find("invoices_status_check") != std::string::npos ||
         all.find("23514") != std::string::npos;
}

}  // namespace

InvoiceService& InvoiceService::instance() {
  static InvoiceService service;
  return service;
}

InvoiceService::InvoiceService(NowMillis now) : now_(std::move(now)) {
  if (!now_) now_ = [] { return base::Clock::current().utcMicros() / 1000; };
}

std::string InvoiceService::invoiceNumberFor(std::int64_t epochMillis) {
  const std::string digits = std::to_string(epochMillis);
  return "INV-" + (digits.size() > 5 ? digits.substr(5) : std::string());
}

std::string InvoiceService::normalizeStatus(const std::string& status) {
  const std::string s = lower(trim(status));
  for (const char* kept :
       {"draft", "sent", "partial", "paid", "overdue", "void", "cancelled", "canceled", "pending"})
    if (s == kept) return s;
  if (s == "unpaid" || s == "open") return "sent";
  if (s == "complete" || s == "completed") return "paid";
  return "draft";
}

Money InvoiceService::taxFor(Money subtotal, Money rate) {
  return (subtotal * rate).roundedTo(2);
}

base::Future<InvoicesRow> InvoiceService::createInvoice(std::int64_t clientId,
                                                        std::vector<DocumentLineInput> lines,
                                                        double amount,
                                                        CreateInvoiceOptions options) {
  // Each line is rounded to cents before the sum, as the document prints them.
  Money subtotal;
  if (lines.empty()) {
    subtotal = Money::fromDouble(amount);
  } else {
    for (const auto& line : lines) subtotal += line.amount().roundedTo(2);
  }
  const Money tax = options.taxAmount ? Money::fromDouble(*options.taxAmount)
                                      : taxFor(subtotal, Money::fromDouble(options.taxRate));

  if (clientId < 1) throw std::runtime_error("Cannot create invoice: choose a client first.");
  auto& auth = AuthService::instance();
  if (!auth.organizationContext()) co_await auth.refreshOrganizationContext();
  if (!auth.organizationContext() || auth.organizationContext()->organizationId.empty())
    throw std::runtime_error(
        "Cannot create invoice: organization not found. Try signing out and back in.");
  const std::string organizationId = auth.organizationContext()->organizationId;
  std::optional<std::string> userId;
  if (auth.currentUser()) userId = auth.currentUser()->id;

  const std::string status = normalizeStatus("draft");
  base::Json invoice{
      {"client_id", clientId},
      {"job_id", orNull(options.jobId)},
      {"invoice_number", nullptr},
      {"amount", (subtotal + tax).toJson()},
      {"tax_rate", options.taxRate},
      {"tax_amount", tax.toJson()},
      {"tax_profile_id", orNull(options.taxProfileId)},
      {"tax_breakdown", options.taxBreakdown ? *options.taxBreakdown : base::Json::array()},
      {"tax_location_basis", orNull(options.taxLocationBasis)},
      {"organization_location_id", orNull(options.organizationLocationId)},
      {"status", status},
      {"due_date",
       options.dueDate ? base::Json(options.dueDate->toUtc().toIso8601String()) : base::Json()},
      {"notes", orNull(options.notes)},
      {"payment_terms", orNull(options.paymentTerms)},
      {"user_id", orNull(userId)},
      {"organization_id", organizationId},
  };
  base::Json items = base::Json::array();
  for (const auto& line : lines) items.push_back(itemJson(line));

  base::Json inserted;
  const std::int64_t base = now_();
  for (int attempt = 0;; ++attempt) {
    invoice["invoice_number"] = invoiceNumberFor(base + attempt);
    try {
      if (options.callLogIds.empty()) {
        inserted = co_await SupaLoom::client()->rpc(
            "create_invoice", base::Json{{"p_invoice", invoice},
                                         {"p_items", items},
                                         {"p_change_order_id", orNull(options.changeOrderId)}});
      } else {
        inserted = co_await SupaLoom::client()->rpc(
            "bill_call_logs", base::Json{{"p_invoice", invoice},
                                         {"p_items", items},
                                         {"p_call_log_ids", options.callLogIds}});
      }
      break;
    } catch (const supabase::PostgrestException& e) {
      if (numberTaken(e) && attempt + 1 < kNumberAttempts) continue;
      if (statusRejected(e))
        throw std::runtime_error("Could not create invoice: database rejected status \"" + status +
                                 "\". Run migration 043_invoices_status_check.sql in the Supabase "
                                 "SQL Editor, then try again.");
      throw;
    }
  }
  InvoicesRow row(inserted);

  const std::int64_t jobToMark = options.jobId ? *options.jobId : row.jobId().value_or(0);
  if (jobToMark > 0) {
    // The backend flag is already set with the invoice; this brings the device's copy along.
    try {
      co_await JobInvoiceStatusService::instance().markInvoicedForSupabaseJobId(jobToMark);
    } catch (...) {
      AppLogger::warn(kTag, "Could not mark job " + std::to_string(jobToMark) + " invoiced",
                      base::describeError(std::current_exception()));
    }
  }
  FinanceRefreshBus::instance().notifyListeners();
  co_return row;
}

namespace {

struct PaymentSums {
  Money paid;
  Money writeOffs;
};

base::Future<PaymentSums> paymentSums(std::int64_t invoiceId) {
  const auto rows = co_await PaymentsTable().queryRows(
      [invoiceId](supabase::PostgrestQuery q) { return q.eq("invoice_id", invoiceId); });
  PaymentSums sums;
  for (const auto& row : rows) {
    const Money amount =
        Money::fromJson(row.data().value("amount", base::Json())).value_or(Money());
    (InvoiceService::isLegacyWriteOffMethod(row.method()) ? sums.writeOffs : sums.paid) += amount;
  }
  co_return sums;
}

}  // namespace

base::Future<std::optional<InvoicesRow>> InvoiceService::getInvoice(std::int64_t invoiceId) {
  return InvoicesTable().firstRow(
      [invoiceId](supabase::PostgrestQuery q) { return q.eq("id", invoiceId); });
}

base::Future<std::vector<InvoiceItemsRow>> InvoiceService::getItemsForInvoice(
    std::int64_t invoiceId) {
  return InvoiceItemsTable().queryRows([invoiceId](supabase::PostgrestQuery q) {
    q.eq("invoice_id", invoiceId).order("id", /*ascending=*/false);
    return q;
  });
}

base::Future<Money> InvoiceService::getTotalPaidForInvoice(std::int64_t invoiceId) {
  co_return (co_await paymentSums(invoiceId)).paid;
}

base::Future<Money> InvoiceService::getBalanceForInvoice(std::int64_t invoiceId) {
  const auto invoice = co_await getInvoice(invoiceId);
  if (!invoice) co_return Money();
  const Money amount =
      Money::fromJson(invoice->data().value("amount", base::Json())).value_or(Money());
  const PaymentSums sums = co_await paymentSums(invoiceId);
  co_return balanceFrom(amount, sums.paid, sums.writeOffs);
}

Money InvoiceService::balanceFrom(Money amount, Money paid, Money writeOffs) {
  const Money balance = (amount - paid - writeOffs).roundedTo(2);
  return balance > Money() ? balance : Money();
}

bool InvoiceService::isLegacyWriteOffMethod(const std::optional<std::string>& method) {
  return method && lower(trim(*method)) == "write off";
}

}  // namespace app
