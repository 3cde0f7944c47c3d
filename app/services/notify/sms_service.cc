/*
 * Sends texts through a backend function and lists recent ones from a table, always for the
 * organization current at the time of the call. The estimate and invoice senders only compose the
 * wording and hand it to sendSms, which reads the organization's switch before each send. A failed
 * read of that switch raises to the caller, while any later failure is logged and becomes a fixed
 * sentence.
 */
#include "app/services/notify/sms_service.h"

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "base/debug_log.h"
#include "base/json.h"

namespace app {

namespace {

// An empty id counts as no organization, so callers have one case to check.
std::optional<std::string> currentOrganizationId() {
  const auto& context = AuthService::instance().organizationContext();
  if (!context || context->organizationId.empty()) return std::nullopt;
  return context->organizationId;
}

// A missing id becomes JSON null, so its key is still present in the request.
base::Json optionalId(const std::optional<std::int64_t>& id) {
  return id ? base::Json(*id) : base::Json();
}

}  // namespace

SmsService& SmsService::instance() {
  // Created on first use and never deleted, so no destructor runs for it at exit.
  static SmsService* service = new SmsService();
  return *service;
}

base::Future<bool> SmsService::isEnabled() {
  const auto org = currentOrganizationId();
  if (!org) co_return false;
  base::Json rows = co_await SupaLoom::client()
                        ->from("organizations")
                        .select("sms_enabled")
                        .eq("id", *org)
                        .limit(1)
                        .list();
  if (rows.empty()) co_return false;
  const auto& enabled = rows[0]["sms_enabled"];
  // Only a real boolean true switches texts on; null or the text "true" counts as off.
  co_return enabled.is_boolean() && enabled.get<bool>();
}

base::Future<std::optional<std::string>> SmsService::sendSms(std::string body, std::string phone,
                                                             SmsSendOptions options) {
  // Stays outside the try, so a failed read reaches the caller instead of being reported as a
  // failed send.
  if (!co_await isEnabled()) co_return std::string(kNotEnabled);
  try {
    // Looked up again because the organization may have changed while the switch was being read.
    const auto org = currentOrganizationId();
    if (!org) throw std::runtime_error("no organization context");
    base::Json request = {{"organization_id", *org},
                          {"to_phone", phone},
                          {"body", body},
                          {"message_type", options.messageType},
                          {"client_id", optionalId(options.clientId)},
                          {"invoice_id", optionalId(options.invoiceId)},
                          {"estimate_id", optionalId(options.estimateId)}};
    auto answer = co_await SupaLoom::client()->functions().invoke("send-sms", std::move(request));
    // An array, for instance, has no "error" key to look up, so it is refused before the lookup.
    if (!answer.data.is_object()) throw std::runtime_error("the answer is not a JSON object");
    const auto it = answer.data.find("error");
    if (it == answer.data.end() || it->is_null()) co_return std::nullopt;
    // An error that is a number, for instance, is not shown to the user: the throw is caught below
    // and ends in kSendFailed.
    if (!it->is_string()) throw std::runtime_error("the answer's error is not text");
    co_return it->get<std::string>();
  } catch (...) {
    // The cause goes only to the debug console, since the caller gets the same sentence for every
    // failure.
    base::debugConsole("SmsService.sendSms: " + base::describeError(std::current_exception()));
  }
  co_return std::string(kSendFailed);
}

std::string SmsService::estimateSentText(const std::string& estimateNumber,
                                         const std::string& linkText) {
  return "Your estimate " + estimateNumber + " is ready for review. " + linkText;
}

std::string SmsService::invoiceReminderText(const std::string& invoiceNumber,
                                            const std::optional<std::string>& payUrl,
                                            Money balance) {
  const std::string ending = payUrl && !payUrl->empty()
                                 ? " Pay online: " + *payUrl
                                 : std::string(" View and pay via your client portal link.");
  // Two decimals are always written, so 250.5 reads "$250.50".
  return "Reminder: Invoice " + invoiceNumber + " balance $" + balance.toString(2) + " is due." +
         ending;
}

base::Future<std::optional<std::string>> SmsService::sendEstimateSent(std::string phone,
                                                                      std::int64_t estimateId,
                                                                      std::string estimateNumber,
                                                                      std::string linkText) {
  // The text is a new string, so moving the phone does not affect it. Only the estimate id is set;
  // the other ids go out as null.
  co_return co_await sendSms(estimateSentText(estimateNumber, linkText), std::move(phone),
                             {.messageType = "estimate_sent", .estimateId = estimateId});
}

base::Future<std::optional<std::string>> SmsService::sendInvoiceReminder(
    std::string phone, std::int64_t invoiceId, std::string invoiceNumber,
    std::optional<std::string> payUrl, Money balance) {
  co_return co_await sendSms(invoiceReminderText(invoiceNumber, payUrl, balance), std::move(phone),
                             {.messageType = "invoice_reminder", .invoiceId = invoiceId});
}

base::Future<std::vector<SmsMessagesRow>> SmsService::recentMessages() {
  const auto org = currentOrganizationId();
  if (!org) co_return std::vector<SmsMessagesRow>{};
  // Messages recorded in the same instant come newest row first.
  co_return co_await SmsMessagesTable().queryRows(
      [org = *org](supabase::PostgrestQuery q) {
        return q.eq("organization_id", org)
            .order("created_at", /*ascending=*/false)
            .order("id", /*ascending=*/false);
      },
      kRecentLimit);
}

}  // namespace app
