/*
 * Creates, edits, settles and reads invoices by way of backend procedures and tables. The writes
 * that take figures refuse non-finite ones before sending anything, and a successful write then
 * sends its money signal where it has one and wakes the listeners of FinanceRefreshBus. Creating,
 * editing, recording a payment and writing off each go through one procedure call, so the rows and
 * the resulting status are decided in the backend. Paid totals and balances are derived from the
 * payment rows on each read, with legacy write-offs summed apart from money received. The static
 * methods hold the rules for status, tax, write-offs and balance and touch no stored state.
 */
#include "app/services/invoices/invoice_service.h"

#include <cmath>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <utility>

#include "app/backend/supabase/database/newest_first.h"
#include "app/backend/supabase/database/tables/payments.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/services/foundation/app_logger.h"
#include "app/services/identity/auth_service.h"
#include "app/services/invoices/finance_refresh_bus.h"
#include "app/services/jobs/job_invoice_status_service.h"
#include "app/utils/line_item_units.h"
#include "base/async.h"
#include "base/clock.h"
#include "platform/supabase/errors.h"

namespace app {
namespace {

constexpr const char* kTag = "InvoiceService";

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char can hold for non-ASCII bytes.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Blank text gives "". Past that check a non-blank character exists, so the second search cannot
// fail: " Write Off " has its first at 1 and its last at 9, which keeps 9 characters.
std::string trim(const std::string& s) {
  const auto a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// Optional fields without a value are left out of the object instead of being sent as null;
// description, quantity and unit price are present in every item.
base::Json itemJson(const DocumentLineInput& line) {
  base::Json item{{"description", line.description},
                  {"quantity", line.quantity.toJson()},
                  {"unit_price", line.unitPrice.toJson()}};
  if (line.listPrice) item["list_price"] = line.listPrice->toJson();
  if (line.discountPercent) item["discount_percent"] = line.discountPercent->toJson();
  if (line.serviceItemId) item["service_item_id"] = *line.serviceItemId;
  if (line.partId) item["part_id"] = *line.partId;
  // The unit is inferred from the description, the part and the unit entered; when nothing comes
  // back the key stays out.
  if (auto unit = LineItemUnits::infer(line.description, line.partId, {.unit = line.unit}))
    item["unit"] = *unit;
  return item;
}

// Keeps the key in the payload with an explicit null, unlike itemJson, which drops it.
template <typename T>
base::Json orNull(const std::optional<T>& v) {
  return v ? base::Json(*v) : base::Json();
}

// 23505 is Postgres's code for a unique violation. The column name is looked for as well, because
// a new number would not help against a clash on some other constraint.
bool numberTaken(const supabase::PostgrestException& e) {
  return e.code() == "23505" && (e.message().find("invoice_number") != std::string::npos ||
                                 e.details().find("invoice_number") != std::string::npos);
}

// Statuses that still count as owed; drafts do.
const std::vector<base::Json> kOutstanding{"sent", "overdue", "draft", "partial"};

// No context and a context with an empty id both come back as nullopt, so callers have one case to
// test.
std::optional<std::string> currentOrganizationId() {
  const auto& context = AuthService::instance().organizationContext();
  if (!context || context->organizationId.empty()) return std::nullopt;
  return context->organizationId;
}

// The organization the user works in, loading the context when it is not there yet.
base::Future<std::optional<std::string>> organizationId() {
  // The result can still be nullopt after loading. The list and total reads then answer with an
  // empty list or zero, while recordPayment throws.
  if (!AuthService::instance().organizationContext())
    co_await AuthService::instance().refreshOrganizationContext();
  co_return currentOrganizationId();
}

std::string nowUtcText() {
  return base::DateTime::nowUtc().toIso8601String();
}

// Null or a value of another type becomes nullopt, which signalFor treats as an unknown earlier
// status.
std::optional<std::string> textOf(const base::Json& value) {
  if (value.is_string()) return value.get<std::string>();
  return std::nullopt;
}

// The backend flags the job with the invoice; this brings the device's copy along. Never fails the
// invoice operation.
base::Future<void> markLinkedJobInvoiced(std::int64_t jobId) {
  // Callers pass 0 when neither the request nor the stored row names a job.
  if (jobId <= 0) co_return;
  try {
    co_await JobInvoiceStatusService::instance().markInvoicedForSupabaseJobId(jobId);
  } catch (...) {
    AppLogger::warn(kTag, "Could not mark job " + std::to_string(jobId) + " invoiced",
                    base::describeError(std::current_exception()));
  }
}

// A figure the backend cannot be sent (JSON writes NaN and infinity as null, and Money reads them
// as zero): refused before anything is written.
void requireFinite(std::initializer_list<double> figures, const char* refusal) {
  // Callers run this before converting to Money, since after the conversion a NaN would look like
  // an ordinary zero.
  for (const double figure : figures)
    if (!std::isfinite(figure)) throw std::invalid_argument(refusal);
}

// 23514 is Postgres's code for a check violation. Either the code or the constraint's name is
// enough, in whichever of the three texts it stands.
bool statusRejected(const supabase::PostgrestException& e) {
  const std::string all = e.code() + " " + e.message() + " " + e.details();
  return all.find("invoices_status_check") != std::string::npos ||
         all.find("23514") != std::string::npos;
}

}  // namespace

InvoiceService& InvoiceService::instance() {
  // Built on the first call and shared from then on; the language makes this initialization
  // thread-safe.
  static InvoiceService service;
  return service;
}

// A caller can supply its own clock in milliseconds; an empty one is replaced by the base clock,
// whose microseconds are divided by 1000. createInvoice takes its numbers from it.
InvoiceService::InvoiceService(NowMillis now) : now_(std::move(now)) {
  if (!now_) now_ = [] { return base::Clock::current().utcMicros() / 1000; };
}

// Drops the first five digits of the time: 1712345678901 gives "INV-45678901". The eight digits
// left repeat after 100,000,000 ms, a little under 28 hours, so the number alone does not
// guarantee uniqueness; createInvoice answers a clash by trying the next one. Five digits or fewer
// leave just "INV-".
std::string InvoiceService::invoiceNumberFor(std::int64_t epochMillis) {
  const std::string digits = std::to_string(epochMillis);
  return "INV-" + (digits.size() > 5 ? digits.substr(5) : std::string());
}

// Case and surrounding blanks do not matter: " Open " gives "sent" and "Completed" gives "paid".
// Both spellings of cancelled are kept as they are, and an empty or unknown word becomes "draft".
std::string InvoiceService::normalizeStatus(const std::string& status) {
  const std::string s = lower(trim(status));
  for (const char* kept :
       {"draft", "sent", "partial", "paid", "overdue", "void", "cancelled", "canceled", "pending"})
    if (s == kept) return s;
  if (s == "unpaid" || s == "open") return "sent";
  if (s == "complete" || s == "completed") return "paid";
  return "draft";
}

// The rate is a fraction, not a percentage: 19.99 at 0.0825 is 1.649175, which rounds to 1.65.
Money InvoiceService::taxFor(Money subtotal, Money rate) {
  return (subtotal * rate).roundedTo(2);
}

// The amount argument counts just when there are no lines; otherwise the subtotal is the sum of
// the lines. A tax amount in the options wins over one worked out from the rate. Nothing is sent
// until the figures, the client and the organization have passed their checks.
base::Future<InvoicesRow> InvoiceService::createInvoice(std::int64_t clientId,
                                                        std::vector<DocumentLineInput> lines,
                                                        double amount,
                                                        CreateInvoiceOptions options) {
  // With lines present the amount is unused, so 0 stands in for it and a meaningless value there
  // does not block the invoice.
  requireFinite({lines.empty() ? amount : 0, options.taxAmount.value_or(0), options.taxRate},
                "Enter a valid amount.");
  // Each line is rounded to cents before the sum, as the document prints them.
  Money subtotal;
  if (lines.empty()) {
    subtotal = Money::fromDouble(amount);
  } else {
    for (const auto& line : lines) subtotal += line.centsAmount();
  }
  // A given tax amount is taken without rounding; the computed one is rounded to cents by taxFor.
  const Money tax = options.taxAmount ? Money::fromDouble(*options.taxAmount)
                                      : taxFor(subtotal, Money::fromDouble(options.taxRate));

  if (clientId < 1) throw std::runtime_error("Cannot create invoice: choose a client first.");
  auto& auth = AuthService::instance();
  if (!auth.organizationContext()) co_await auth.refreshOrganizationContext();
  // Checked again after the refresh, which may leave no context or one with an empty id.
  if (!auth.organizationContext() || auth.organizationContext()->organizationId.empty())
    throw std::runtime_error(
        "Cannot create invoice: organization not found. Try signing out and back in.");
  const std::string organizationId = auth.organizationContext()->organizationId;
  std::optional<std::string> userId;
  if (auth.currentUser()) userId = auth.currentUser()->id;

  const std::string status = normalizeStatus("draft");
  // The amount includes tax: a subtotal of 19.99 with 1.65 tax is stored as 21.64. The null
  // invoice number is a placeholder that each attempt below overwrites.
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
      {"house_draw_id", orNull(options.houseDrawId)},
  };
  base::Json items = base::Json::array();
  for (const auto& line : lines) items.push_back(itemJson(line));

  base::Json inserted;
  // The clock is read once and the attempt is added to it, so each retry has a different number;
  // reading it again could return the same millisecond.
  const std::int64_t base = now_();
  // The loop has no condition of its own: it ends by break after a successful call or by an
  // exception.
  for (int attempt = 0;; ++attempt) {
    invoice["invoice_number"] = invoiceNumberFor(base + attempt);
    try {
      // One procedure runs per attempt. Mileage logs are tested first, then call logs, and the
      // plain create_invoice takes the rest; it is the one that receives the change order and
      // add-on request ids.
      if (!options.mileageLogIds.empty()) {
        inserted = co_await SupaLoom::client()->rpc(
            "bill_mileage_logs", base::Json{{"p_invoice", invoice},
                                            {"p_items", items},
                                            {"p_mileage_log_ids", options.mileageLogIds}});
      } else if (options.callLogIds.empty()) {
        inserted = co_await SupaLoom::client()->rpc(
            "create_invoice", base::Json{{"p_invoice", invoice},
                                         {"p_items", items},
                                         {"p_change_order_id", orNull(options.changeOrderId)},
                                         {"p_addon_request_id", orNull(options.addonRequestId)}});
      } else {
        inserted = co_await SupaLoom::client()->rpc(
            "bill_call_logs", base::Json{{"p_invoice", invoice},
                                         {"p_items", items},
                                         {"p_call_log_ids", options.callLogIds}});
      }
      break;
    } catch (const supabase::PostgrestException& e) {
      // Retrying does not create a second invoice, because PostgREST runs each call in a
      // transaction and an error rolls it back. On the last allowed attempt the clash is no longer
      // retried and falls through to the rethrow.
      if (numberTaken(e) && attempt + 1 < kNumberAttempts) continue;
      if (statusRejected(e))
        throw std::runtime_error("Could not create invoice: database rejected status \"" + status +
                                 "\". Run migration 043_invoices_status_check.sql in the Supabase "
                                 "SQL Editor, then try again.");
      throw;
    }
  }
  InvoicesRow row(inserted);

  // The job asked for comes first, then the one on the stored row. The invoice already exists
  // here, so a failure to mark the job is logged and the caller still gets the row.
  co_await markLinkedJobInvoiced(options.jobId ? *options.jobId : row.jobId().value_or(0));
  FinanceRefreshBus::instance().notifyListeners();
  co_return row;
}

namespace {

// One read of the payments supplies both sums, so paid and written off come from the same set of
// rows.
base::Future<InvoiceService::PaymentSums> paymentSums(std::int64_t invoiceId) {
  co_return InvoiceService::sumPayments(co_await PaymentsTable().queryRows(
      [invoiceId](supabase::PostgrestQuery q) { return q.eq("invoice_id", invoiceId); }));
}

}  // namespace

InvoiceService::PaymentSums InvoiceService::sumPayments(const std::vector<PaymentsRow>& payments) {
  PaymentSums sums;
  // Each payment lands in exactly one of the two sums, chosen by its method. A missing, null or
  // unreadable amount adds zero instead of failing the whole total.
  for (const auto& row : payments) {
    const Money amount =
        Money::fromJson(row.data().value("amount", base::Json())).value_or(Money());
    (isLegacyWriteOffMethod(row.method()) ? sums.writeOffs : sums.paid) += amount;
  }
  return sums;
}

// The tax comes from the caller and is added as given; the rate is stored but not used to compute
// it. As in createInvoice, the lines outrank the plain amount when there are some.
base::Future<InvoicesRow> InvoiceService::updateInvoice(std::int64_t invoiceId,
                                                        std::vector<DocumentLineInput> lines,
                                                        InvoiceEdit edit) {
  if (edit.clientId < 1) throw std::runtime_error("Cannot update invoice: choose a client first.");
  requireFinite({lines.empty() ? edit.amount : 0, edit.taxAmount, edit.taxRate},
                "Enter a valid amount.");
  Money subtotal;
  if (lines.empty()) {
    subtotal = Money::fromDouble(edit.amount);
  } else {
    for (const auto& line : lines) subtotal += line.centsAmount();
  }
  // Status, invoice number, organization and user are not part of this payload, so an edit does
  // not ask for a change to them.
  const base::Json invoice{
      {"client_id", edit.clientId},
      {"job_id", orNull(edit.jobId)},
      {"amount", (subtotal + Money::fromDouble(edit.taxAmount)).toJson()},
      {"tax_rate", edit.taxRate},
      {"tax_amount", edit.taxAmount},
      {"tax_profile_id", orNull(edit.taxProfileId)},
      {"tax_breakdown", edit.taxBreakdown ? *edit.taxBreakdown : base::Json()},
      {"tax_location_basis", orNull(edit.taxLocationBasis)},
      {"organization_location_id", orNull(edit.organizationLocationId)},
      {"due_date", edit.dueDate.toUtc().toIso8601String()},
      {"notes", orNull(edit.notes)},
      {"payment_terms", orNull(edit.paymentTerms)},
  };
  base::Json items = base::Json::array();
  for (const auto& line : lines) items.push_back(itemJson(line));

  base::Json answer;
  try {
    answer = co_await SupaLoom::client()->rpc(
        "update_invoice",
        base::Json{{"p_invoice_id", invoiceId}, {"p_invoice", invoice}, {"p_items", items}});
  } catch (const supabase::PostgrestException& e) {
    // P0002 is Postgres's no_data_found code.
    if (e.code() == "P0002")
      throw std::runtime_error("Invoice " + std::to_string(invoiceId) + " not found after update.");
    throw;
  }
  // A call that returned without an exception has made its change, so the signal and the refresh
  // go out before the check on the returned row, which may still throw.
  tellStatusChange(textOf(answer.value("status_before", base::Json())),
                   answer.value("status_after", std::string()));
  FinanceRefreshBus::instance().notifyListeners();

  // The row as the procedure left it, read in the same transaction.
  const base::Json stored = answer.value("invoice", base::Json());
  // A row is built just from an object; a null or missing invoice in the answer becomes an error
  // for the caller.
  if (!stored.is_object())
    throw std::runtime_error("Invoice " + std::to_string(invoiceId) + " not found after update.");
  InvoicesRow row(stored);
  co_await markLinkedJobInvoiced(edit.jobId ? *edit.jobId : row.jobId().value_or(0));
  co_return row;
}

base::Future<void> InvoiceService::updateInvoiceStatus(std::int64_t invoiceId,
                                                       std::string status) {
  // Read before the update, because the old status is gone afterwards and signalFor needs it to
  // tell a new payment in full from one already stored.
  const auto invoice = co_await getInvoice(invoiceId);
  const std::optional<std::string> before = invoice ? invoice->status() : std::nullopt;
  // The normalized word is what gets stored, signalled and named in the error: "Completed" is
  // written as "paid", and an unknown word as "draft".
  const std::string stored = normalizeStatus(status);
  try {
    co_await InvoicesTable().update(
        base::Json{{"status", stored}, {"updated_at", nowUtcText()}},
        [invoiceId](supabase::PostgrestQuery q) { return q.eq("id", invoiceId); });
  } catch (const supabase::PostgrestException& e) {
    if (statusRejected(e))
      throw std::runtime_error("Could not update invoice: database rejected status \"" + stored +
                               "\". Run migration 043_invoices_status_check.sql in the Supabase "
                               "SQL Editor, then try again.");
    throw;
  }
  tellStatusChange(before, stored);
  FinanceRefreshBus::instance().notifyListeners();
}

// Needs a finite amount and an organization; further refusals come from the backend and reach the
// caller as its exception. The payment row returned is the one in the procedure's answer.
base::Future<PaymentsRow> InvoiceService::recordPayment(std::int64_t invoiceId, std::string method,
                                                        std::optional<std::string> notes,
                                                        base::DateTime paymentDate,
                                                        double amount) {
  requireFinite({amount}, "Enter a valid payment amount.");
  const auto organization = co_await organizationId();
  if (!organization)
    throw std::runtime_error(
        "Cannot record payment: organization not found. Try signing out and back in.");
  // The session's user when the app's sign-in state has not caught up yet.
  std::optional<std::string> userId;
  // The app's own sign-in state is asked first, then the client's session. If neither has a user,
  // the payment is sent with a null user_id.
  if (AuthService::instance().currentUser())
    userId = AuthService::instance().currentUser()->id;
  else if (const auto user = SupaLoom::client()->auth().currentUser())
    userId = user->id;
  // The payment and the status it gives are stored in one transaction.
  const base::Json answer = co_await SupaLoom::client()->rpc(
      "record_payment", base::Json{{"p_payment",
                                    {{"invoice_id", invoiceId},
                                     {"amount", amount},
                                     {"payment_date", paymentDate.toUtc().toIso8601String()},
                                     {"method", method},
                                     {"notes", orNull(notes)},
                                     {"stripe_checkout_session_id", nullptr},
                                     {"user_id", orNull(userId)},
                                     {"organization_id", *organization}}}});
  // The procedure reports the status on both sides of the payment, so no separate read is needed
  // to choose the signal.
  tellStatusChange(textOf(answer.value("status_before", base::Json())),
                   answer.value("status_after", std::string()));
  FinanceRefreshBus::instance().notifyListeners();
  co_return PaymentsRow(answer.value("payment", base::Json::object()));
}

// For a non-finite amount writeOffRejection returns its text whatever the balance, so the 0 passed
// there has no effect and the dereference has a value.
base::Future<void> InvoiceService::writeOff(std::int64_t invoiceId, std::string reason,
                                            double amount) {
  // Not a figure the backend can be sent; the backend words every other refusal.
  if (!std::isfinite(amount)) throw std::invalid_argument(*writeOffRejection(amount, 0));
  base::Json answer;
  try {
    answer = co_await SupaLoom::client()->rpc(
        "write_off_invoice",
        base::Json{{"p_invoice_id", invoiceId}, {"p_amount", amount}, {"p_reason", reason}});
  } catch (const supabase::PostgrestException& e) {
    // P0002 means no such invoice. 22023, Postgres's invalid parameter code, carries a refusal
    // whose own wording is handed on to the caller.
    if (e.code() == "P0002") throw std::runtime_error("Invoice not found.");
    if (e.code() == "22023") throw std::invalid_argument(e.message());
    throw;
  }
  tellStatusChange(textOf(answer.value("status_before", base::Json())),
                   answer.value("status_after", std::string()));
  FinanceRefreshBus::instance().notifyListeners();
  // Sent whatever the status became. A write-off that settles an unpaid invoice therefore tells
  // invoicePaid first and paymentRecorded after it.
  tell(InvoiceMoneySignal::paymentRecorded);
}

// The balance decides before the paid sum: 0 or less is "paid" even when nothing was received. A
// balance of 40 with 60 paid is "partial"; a balance of 100 with nothing paid keeps the normalized
// status, or "sent" when there is none.
std::string InvoiceService::statusAfterPayment(const std::optional<std::string>& status,
                                               double balance, double paid) {
  // NaN compares false with everything, so without the isnan test the negated comparison would
  // call an unknown balance paid.
  if (!std::isnan(balance) && !(balance > 0)) return "paid";
  if (!std::isnan(paid) && paid > 0) return "partial";
  return normalizeStatus(status.value_or("sent"));
}

// Returns the refusal text, or nullopt when the write-off is acceptable. The balance has about a
// cent of leeway for rounding: against 50, a write-off of 50.005 passes and 50.02 is refused.
std::optional<std::string> InvoiceService::writeOffRejection(double amount, double balance) {
  if (!std::isfinite(amount) || !(amount > 0)) return "Write-off amount must be positive.";
  if (amount > balance + 0.01)
    return "Write-off ($" + Money::fromDouble(amount).toString(2) + ") exceeds remaining balance ($" +
           Money::fromDouble(balance).toString(2) + ").";
  return std::nullopt;
}

// Both signs are required: "Write-off: goodwill" at 1 x -20 qualifies, while "Write-off kit" at 1
// x 15 does not. The prefix here has a hyphen, unlike the payment method matched by
// isLegacyWriteOffMethod. An item without a description does not qualify.
bool InvoiceService::isWriteOffLineItem(const InvoiceItemsRow& item) {
  const auto description = item.getField<std::string>("description");
  if (!description) return false;
  const double total = item.quantity() * item.unitPrice();
  return total < 0 && lower(trim(*description)).starts_with("write-off");
}

// Paid is told just on the change into it, so saving an already paid invoice stays silent; an
// unknown earlier status counts as a change. Sent and partial are told each time, even when the
// status was the same before, since a second part payment leaves it at partial.
std::optional<InvoiceMoneySignal> InvoiceService::signalFor(
    const std::optional<std::string>& before, const std::string& after) {
  if (after == "paid" && before != "paid") return InvoiceMoneySignal::invoicePaid;
  if (after == "sent") return InvoiceMoneySignal::invoiceSent;
  if (after == "partial") return InvoiceMoneySignal::paymentRecorded;
  return std::nullopt;
}

void InvoiceService::tellStatusChange(const std::optional<std::string>& before,
                                      const std::string& after) {
  if (const auto signal = signalFor(before, after)) tell(*signal);
}

void InvoiceService::tell(InvoiceMoneySignal signal) {
  // Having no listener is a normal state, and the signal is then dropped.
  if (moneySignals_) moneySignals_(signal);
}

// The lambda holds its own copy of the id, so it does not depend on this call's parameter. An id
// without a visible row gives nullopt.
base::Future<std::optional<InvoicesRow>> InvoiceService::getInvoice(std::int64_t invoiceId) {
  return InvoicesTable().firstRow(
      [invoiceId](supabase::PostgrestQuery q) { return q.eq("id", invoiceId); });
}

namespace {

// The organization's invoices the filter lets through, newest first, read in ranges of id asked
// for together: a list within one page takes one round.
base::Future<std::vector<InvoicesRow>> organizationInvoices(
    std::function<void(supabase::PostgrestQuery&)> filter) {
  // The filter is taken by value so that it lives in the coroutine across this wait; a reference
  // would outlast the temporary lambda the callers pass.
  const auto organization = co_await organizationId();
  if (!organization) co_return std::vector<InvoicesRow>{};
  auto q = SupaLoom::client()->from("invoices").select("*");
  q.eq("organization_id", *organization);
  // Runs after the organization condition is in place, so the callers' filters add to it.
  filter(q);
  // The ranges are read by id, so the display order has to be made afterwards.
  co_return newestFirst<InvoicesRow>(co_await q.listByKeyRanges("id"));
}

}  // namespace

base::Future<std::vector<InvoicesRow>> InvoiceService::getAllInvoices() {
  return organizationInvoices([](supabase::PostgrestQuery&) {});
}

base::Future<std::vector<InvoicesRow>> InvoiceService::getInvoicesForClient(std::int64_t clientId) {
  return organizationInvoices([clientId](supabase::PostgrestQuery& q) { q.eq("client_id", clientId); });
}

base::Future<std::vector<InvoiceItemsRow>> InvoiceService::getItemsForInvoice(
    std::int64_t invoiceId) {
  // Rows without a sort_order come first, and the id settles ties: null with id 7, null with id 9,
  // then 1 with id 3. Lines that were never given a position thus keep the order of their ids.
  return InvoiceItemsTable().queryRows([invoiceId](supabase::PostgrestQuery q) {
    q.eq("invoice_id", invoiceId)
        .order("sort_order", /*ascending=*/true, /*nullsFirst=*/true)
        .order("id", /*ascending=*/true);
    return q;
  });
}

base::Future<std::vector<PaymentsRow>> InvoiceService::getPaymentsForInvoice(
    std::int64_t invoiceId) {
  // The latest payment date comes first; the id gives payments of the same date a fixed order.
  return PaymentsTable().queryRows([invoiceId](supabase::PostgrestQuery q) {
    q.eq("invoice_id", invoiceId).order("payment_date", /*ascending=*/false).order("id");
    return q;
  });
}

base::Future<Money> InvoiceService::getLegacyWriteOffPaidForInvoice(std::int64_t invoiceId) {
  co_return (co_await paymentSums(invoiceId)).writeOffs;
}

base::Future<std::vector<InvoicesRow>> InvoiceService::getOutstandingInvoices() {
  const auto organization = co_await organizationId();
  if (!organization) co_return std::vector<InvoicesRow>{};
  auto q = SupaLoom::client()->from("invoices").select("*");
  // The id settles the order of invoices that share a due date, so repeated reads list them alike.
  q.eq("organization_id", *organization)
      .in("status", kOutstanding)
      .order("due_date", /*ascending=*/false)
      .order("id", /*ascending=*/false);
  const auto rows = co_await q.listAll();
  std::vector<InvoicesRow> out;
  out.reserve(rows.size());
  for (const auto& row : rows) out.emplace_back(row);
  co_return out;
}

base::Future<int> InvoiceService::countOutstandingInvoices() {
  const auto organization = co_await organizationId();
  if (!organization) co_return 0;
  // Just the id is selected, since the rows themselves are not used for the figure. It applies the
  // same organization and status conditions as getOutstandingInvoices; change both together so
  // that list and count agree.
  auto q = SupaLoom::client()->from("invoices").select("id");
  q.eq("organization_id", *organization).in("status", kOutstanding);
  // Counted by the backend: the rows of one answer stop at its row cap.
  q.count().limit(1);
  const supabase::PostgrestResult result = co_await q.executeWithCount();
  co_return static_cast<int>(result.count.value_or(static_cast<std::int64_t>(result.data.size())));
}

namespace {

// The backend answers a sum as exact decimal text.
Money moneyOfText(const base::Json& answer) {
  // Parsing the text keeps the exact decimals that a trip through double could lose. Null or
  // unreadable answers become zero.
  if (answer.is_string()) return Money::parse(answer.get<std::string>()).value_or(Money());
  return Money::fromJson(answer).value_or(Money());
}

}  // namespace

// Summed by the backend from the rows in place: reading every open invoice with its payments to
// sum them here cost more than the figure's whole round trip.
base::Future<Money> InvoiceService::getOutstandingBalance() {
  const auto organization = co_await organizationId();
  // Without an organization the figure is zero and the backend is not asked.
  if (!organization) co_return Money();
  co_return moneyOfText(co_await SupaLoom::client()->rpc(
      "outstanding_invoice_balance", base::Json{{"p_organization_id", *organization}}));
}

base::Future<Money> InvoiceService::getIncomeThisMonth() {
  const auto organization = co_await organizationId();
  if (!organization) co_return Money();
  const base::DateTime now = base::DateTime::now().toLocal();
  // The month starts at local midnight and is sent in UTC. In a zone five hours behind, June
  // starts at 05:00 UTC on June 1, so a payment at 03:00 UTC that day still belongs to May.
  const base::DateTime monthStart = base::DateTime::local(now.year(), now.month(), 1);
  co_return moneyOfText(co_await SupaLoom::client()->rpc(
      "income_since", base::Json{{"p_organization_id", *organization},
                                 {"p_since", monthStart.toUtc().toIso8601String()}}));
}

base::Future<Money> InvoiceService::getTotalPaidForInvoice(std::int64_t invoiceId) {
  // Left unrounded, so a payment of 33.333 is reported as such; rounding to cents happens in
  // balanceFrom.
  co_return (co_await paymentSums(invoiceId)).paid;
}

// The two reads run side by side and meet in balanceOf, which needs both.
base::Future<Money> InvoiceService::getBalanceForInvoice(std::int64_t invoiceId) {
  // The payments do not wait for the invoice's amount.
  const auto [invoice, sums] =
      co_await base::whenAll(getInvoice(invoiceId), paymentSums(invoiceId));
  co_return balanceOf(invoice, sums);
}

Money InvoiceService::balanceOf(const std::optional<InvoicesRow>& invoice,
                                const PaymentSums& sums) {
  // Without an invoice nothing is owed, whatever the payment sums hold.
  if (!invoice) return Money();
  // An invoice without an amount counts as zero, so payments on it cannot push the balance above
  // zero.
  const Money amount =
      Money::fromJson(invoice->data().value("amount", base::Json())).value_or(Money());
  return balanceFrom(amount, sums.paid, sums.writeOffs);
}

// Rounds once, after subtracting: 100 - 33.333 - 33.333 = 33.334 gives 33.33, whereas rounding
// each payment first would give 33.34. Overpayment is cut off at zero: 10 - 25 gives 0.
Money InvoiceService::balanceFrom(Money amount, Money paid, Money writeOffs) {
  const Money balance = (amount - paid - writeOffs).roundedTo(2);
  return balance > Money() ? balance : Money();
}

// The whole method must match after trimming and lowercasing. " Write Off " does; "write-off" with
// a hyphen and a missing method do not, and sumPayments counts those as money received.
bool InvoiceService::isLegacyWriteOffMethod(const std::optional<std::string>& method) {
  return method && lower(trim(*method)) == "write off";
}

}  // namespace app
