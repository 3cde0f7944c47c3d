/*
 * Turns staff actions on add-on requests into backend calls and folds most outcomes into one
 * optional string, where nullopt means nothing needs showing. Pricing and deciding go through
 * database functions whose JSON answer is read by isOk and errorOf. Billing instead reads the row
 * through byId, checks it locally and hands a one-line invoice to InvoiceService. Listing and
 * dismissing address the table directly and return no sentence, so their failures surface as
 * exceptions.
 */
#include "app/services/recurring/addon_request_service.h"

#include <cmath>
#include <utility>

#include "app/backend/supabase/database/tables/clients.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/services/invoices/invoice_service.h"
#include "app/services/notify/sms_service.h"
#include "app/utils/unicode_text.h"
#include "base/debug_log.h"
#include "platform/supabase/errors.h"

namespace app {
namespace {

// Strict on purpose of type: a missing "ok", a 1 or the string "true" all count as failure, and an
// answer that is not an object never reaches find.
bool isOk(const base::Json& answer) {
  if (!answer.is_object()) return false;
  auto it = answer.find("ok");
  return it != answer.end() && it->is_boolean() && it->get<bool>();
}

// Gives nullopt unless "error" is a string, which lets callers supply their own fallback sentence
// with value_or.
std::optional<std::string> errorOf(const base::Json& answer) {
  if (!answer.is_object()) return std::nullopt;
  auto it = answer.find("error");
  if (it == answer.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// An absent text is sent as JSON null, so the parameter is still named in the call.
base::Json orNull(const std::optional<std::string>& text) {
  return text ? base::Json(*text) : base::Json();
}

}  // namespace

// Allocated once on first use and never deleted, so it stays usable while other statics are
// destroyed at exit.
AddonRequestService& AddonRequestService::instance() {
  static AddonRequestService* service = new AddonRequestService();
  return *service;
}

base::Future<std::vector<JobAddonRequest>> AddonRequestService::listForJob(std::int64_t jobId) {
  const base::Json rows = co_await SupaLoom::client()
                              ->from("job_addon_requests")
                              .select(kSelect)
                              .eq("job_id", jobId)
                              .order("created_at", /*ascending=*/false)
                              .execute();
  std::vector<JobAddonRequest> out;
  for (const auto& row : rows) out.push_back(JobAddonRequest::fromJson(row));
  co_return out;
}

base::Future<std::optional<JobAddonRequest>> AddonRequestService::byId(std::int64_t requestId) {
  const base::Json rows = co_await SupaLoom::client()
                              ->from("job_addon_requests")
                              .select(kSelect)
                              .eq("id", requestId)
                              .limit(1)
                              .execute();
  if (!rows.is_array() || rows.empty()) co_return std::nullopt;
  co_return JobAddonRequest::fromJson(rows[0]);
}

base::Future<std::optional<std::string>> AddonRequestService::quote(std::int64_t requestId,
                                                                    double price,
                                                                    std::optional<std::string> note,
                                                                    bool sendText) {
  // An exception from this call is not caught here; only an answer without a true "ok" becomes a
  // sentence.
  const base::Json answer = co_await SupaLoom::client()->rpc(
      "quote_addon_request", {{"p_id", requestId}, {"p_price", price}, {"p_note", orNull(note)}});
  if (!isOk(answer)) co_return errorOf(answer).value_or(kQuoteFailed);
  if (!sendText) co_return std::nullopt;

  // These iterators point into answer, which lives in the coroutine frame, so messageValue is
  // still valid after the client lookup below suspends.
  const auto clientIdValue = answer.find("client_id");
  const auto messageValue = answer.find("message");
  if (clientIdValue == answer.end() || !clientIdValue->is_number() ||
      messageValue == answer.end() || !messageValue->is_string())
    co_return std::nullopt;
  const double clientReal = clientIdValue->get<double>();
  // Must come before the cast below, since converting NaN or infinity to an integer is undefined.
  if (!std::isfinite(clientReal)) co_return std::nullopt;
  // Integers are read directly because a double cannot hold every value above 2^53. A fractional
  // form is cut toward zero: 42.0 and 42.9 both give 42.
  const std::int64_t clientId = clientIdValue->is_number_integer()
                                    ? clientIdValue->get<std::int64_t>()
                                    : static_cast<std::int64_t>(std::trunc(clientReal));

  auto clients = co_await ClientsTable().queryRows(
      [clientId](supabase::PostgrestQuery q) { return q.eq("id", clientId); }, 1);
  if (clients.empty()) co_return std::string(kNoClientToText);
  const ClientsRow& client = clients.front();
  // The opt-out is tested before the phone, so a customer with both problems gets the opt-out
  // sentence.
  if (client.smsOptOut())
    co_return client.displayName().value_or("This customer") + std::string(kOptedOut);
  // Trimming first makes a number of only spaces count as none.
  const std::string phone = trimText(client.phone().value_or(""));
  if (phone.empty()) co_return std::string(kNoPhone);
  co_return co_await SmsService::instance().sendSms(
      messageValue->get<std::string>(), phone,
      {.messageType = "addon_quote", .clientId = clientId});
}

base::Future<std::optional<std::string>> AddonRequestService::decide(
    bool approved, std::int64_t requestId, std::optional<std::string> reason) {
  const base::Json answer =
      co_await SupaLoom::client()->rpc("decide_addon_request", {{"p_id", requestId},
                                                                {"p_approved", approved},
                                                                {"p_via", "staff"},
                                                                {"p_reason", orNull(reason)}});
  if (isOk(answer)) co_return std::nullopt;
  co_return errorOf(answer).value_or(kDecideFailed);
}

base::Future<std::optional<std::string>> AddonRequestService::bill(std::int64_t requestId) {
  // This read is outside the try below, so its failure reaches the caller as an exception instead
  // of kBillFailed.
  const auto found = co_await byId(requestId);
  if (!found) co_return std::string(kGone);
  const JobAddonRequest& request = *found;
  if (request.status != AddonRequestStatus::approved) co_return std::string(kNotApproved);
  const double amount = request.price.value_or(0);
  // Written as a negation so NaN is refused along with zero, negatives and a missing price, which
  // became 0 above.
  if (!(amount > 0)) co_return std::string(kNoAmount);
  if (!request.clientId) co_return std::string(kNoClient);

  // Quantity 1 at the full price keeps the line equal to the total passed to createInvoice: a
  // price of 45.5 gives 1 x 45.5 and an amount of 45.5.
  DocumentLineInput line{.description = request.requestText,
                         .quantity = Money::fromInt(1),
                         .unitPrice = Money::fromDouble(amount)};
  CreateInvoiceOptions options;
  options.jobId = request.jobId;
  options.notes = "Approved extra: " + request.requestText;
  // The backend checks the request again under its lock and marks it invoiced with the invoice.
  options.addonRequestId = requestId;
  try {
    co_await InvoiceService::instance().createInvoice(*request.clientId, {line}, amount,
                                                      std::move(options));
  } catch (const supabase::PostgrestException& e) {
    // Another device may have billed or changed it since it was read.
    for (const char* refusal : {kGone, kNotApproved, kNoAmount, kNoClient})
      if (e.message() == refusal) co_return std::string(refusal);
    // Reached only when the message equals none of the four refusals exactly, so rewording one of
    // those constants without the backend's text would turn that refusal into kBillFailed.
    base::debugConsole("AddonRequestService.bill: " +
                       base::describeError(std::current_exception()));
    co_return std::string(kBillFailed);
  } catch (...) {
    base::debugConsole("AddonRequestService.bill: " +
                       base::describeError(std::current_exception()));
    co_return std::string(kBillFailed);
  }
  co_return std::nullopt;
}

// The id filter confines the update to one request; without it the change would apply to the whole
// table.
base::Future<void> AddonRequestService::dismiss(std::int64_t requestId) {
  co_await SupaLoom::client()
      ->from("job_addon_requests")
      .update({{"status", "cancelled"}, {"updated_at", base::DateTime::nowUtc().toIso8601String()}})
      .eq("id", requestId)
      .execute();
}

}  // namespace app
