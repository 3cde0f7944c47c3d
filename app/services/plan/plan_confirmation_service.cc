/*
 * Carries outbound plan e-mails from a stored row through approval and delivery to the update of
 * the record they came from. queueOrSend inserts a pending row by way of queue and, when the trust
 * policy lets the item skip the wait, hands the new id to approveAndSend. That method reads the
 * row, has the backend approve it, invokes the mail function and then runs _afterSend for the
 * row's kind. A refusal found before approval only returns a message, while a failed delivery
 * after it goes through _fail, which puts the item back among those list returns. The shared state
 * is the plan_confirmations row, so the steps are tied together by its id.
 */
#include "app/services/plan/plan_confirmation_service.h"

#include <stdexcept>

#include "app/backend/supabase/database/tables/clients.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/services/accounting/qbo_auto_sync_service.h"
#include "app/services/clients/communication_preference_service.h"
#include "app/services/estimates/estimate_service.h"
#include "app/services/identity/auth_service.h"
#include "app/services/invoice_mail/invoice_email.h"
#include "app/services/invoice_mail/invoice_reminder_service.h"
#include "app/services/invoices/finance_refresh_bus.h"
#include "app/services/invoices/invoice_service.h"
#include "app/services/notify/sms_service.h"
#include "app/services/portal/client_portal_service.h"
#include "app/services/purchasing/purchase_order_service.h"
#include "base/debug_log.h"

namespace app {

namespace {

// Without a current user this is an empty Json, and queue stores that as requested_by; only a
// missing organization stops the insert.
base::Json currentUserId() {
  const auto& user = AuthService::instance().currentUser();
  return user ? base::Json(user->id) : base::Json();
}

std::string nowText() {
  return base::DateTime::nowUtc().toIso8601String();
}

// The payload's id under key, when present and not null.
std::optional<std::int64_t> idIn(const base::Json& payload, const char* key) {
  const auto it = payload.find(key);
  if (it == payload.end() || it->is_null()) return std::nullopt;
  // Ids may be JSON integers or digit strings: 42 and "42" both give 42. Text that does not start
  // with a number makes std::stoll throw, and other types reach the throw below.
  if (it->is_number_integer()) return it->get<std::int64_t>();
  if (it->is_string()) return std::stoll(it->get<std::string>());
  throw std::runtime_error(std::string(key) + " is not an id");
}

// A missing key, a null and a non-string all read as "", so callers can compare the result without
// testing the type first.
std::string textOf(const base::Json& row, const char* key) {
  const auto it = row.find(key);
  return it != row.end() && it->is_string() ? it->get<std::string>() : "";
}

}  // namespace

// Only a JSON boolean true counts. A missing key, a null or the text "true" gives false.
bool PlanConfirmation::hasControlled() const {
  const auto it = payload.find("has_controlled");
  return it != payload.end() && it->is_boolean() && it->get<bool>();
}

// id, kind, status and title are required: a missing one throws, and list then fails as a whole.
// The other columns are optional, and a null or a wrong type keeps the member's default, so
// payload stays an empty object.
PlanConfirmation PlanConfirmation::fromRow(const base::Json& row) {
  PlanConfirmation c;
  c.id = row.at("id").get<std::int64_t>();
  c.kind = row.at("kind").get<std::string>();
  c.status = row.at("status").get<std::string>();
  c.title = row.at("title").get<std::string>();
  if (row.contains("summary") && row["summary"].is_string()) c.summary = row["summary"];
  if (row.contains("payload") && row["payload"].is_object()) c.payload = row["payload"];
  if (row.contains("error_text") && row["error_text"].is_string()) c.errorText = row["error_text"];
  return c;
}

// Created on first use and never deleted, so it stays valid for code that runs during static
// destruction.
PlanConfirmationService& PlanConfirmationService::instance() {
  static PlanConfirmationService* service = new PlanConfirmationService();
  return *service;
}

// Matches on substrings of the error text; anything without "404" or "NOT_FOUND" is returned
// unchanged. approveAndSend calls it only for errors raised after the approval, which is why the
// hint can say that the item is approved.
std::string PlanConfirmationService::_friendlySendError(const std::string& error) {
  if (error.find("404") != std::string::npos || error.find("NOT_FOUND") != std::string::npos)
    return "Email function is not deployed yet. The item is approved \xE2\x80\x94 deploy "
           "plan-send-email to deliver.";
  return error;
}

// The arguments are taken by value so that the coroutine owns them across its co_awaits;
// references could dangle once the caller's temporaries are gone.
base::Future<PlanQueueResult> PlanConfirmationService::queueOrSend(std::string kind,
                                                                   base::Json payload,
                                                                   std::string summary,
                                                                   std::string title,
                                                                   PlanQueueOptions options) {
  const PlanSettingsSnapshot settings = co_await PlanSettingsService::instance().load();
  const PlanTrustDecision decision =
      policy_.canBypass(kind, options, planHasRecipientEmail(kind, payload), settings);
  // The decision is stored with the item, so the row itself tells why it waited or went straight
  // out. A payload that is not an object is replaced by an empty one, which can take the two keys.
  base::Json copy = payload.is_object() ? payload : base::Json::object();
  copy["trusted_bypass"] = decision.trustedBypass;
  copy["trust_reason"] = decision.trustReason;
  // The row is written for trusted items too, because approveAndSend works from a stored row. If
  // this throws, nothing has been sent.
  const std::int64_t id = co_await queue(kind, std::move(copy), summary, title);
  if (!decision.trustedBypass)
    co_return PlanQueueResult{false, "Queued for confirm. " + decision.trustReason};
  // An empty optional means success here; a value is the text to show.
  const auto failure = co_await approveAndSend(id);
  if (!failure) co_return PlanQueueResult{true, "Sent without confirm. " + decision.trustReason};
  co_return PlanQueueResult{false, "Trusted send failed \xE2\x80\x94 left on Confirm. " + *failure};
}

base::Future<std::int64_t> PlanConfirmationService::queue(std::string kind, base::Json payload,
                                                          std::string summary, std::string title) {
  const auto organization = AuthService::instance().currentOrganizationId();
  if (!organization) throw std::runtime_error("Not signed in.");
  const auto rows = co_await SupaLoom::client()
                        ->from("plan_confirmations")
                        .insert(base::Json{{"organization_id", *organization},
                                           {"kind", kind},
                                           {"status", "pending"},
                                           {"title", title},
                                           {"summary", summary},
                                           {"payload", payload},
                                           {"requested_by", currentUserId()}})
                        .select("id")
                        .list();
  // The id comes from the row that select("id") returns with the insert. Without it the caller
  // would have nothing to approve, so an empty answer is an error.
  if (rows.empty()) throw std::runtime_error("The queued item was not read back.");
  co_return rows.toJson()[0]["id"].get<std::int64_t>();
}

base::Future<std::vector<PlanConfirmation>> PlanConfirmationService::list() {
  std::vector<PlanConfirmation> out;
  const auto organization = AuthService::instance().currentOrganizationId();
  // Reading without an organization gives an empty list, whereas queue throws in the same
  // situation.
  if (!organization) co_return out;
  const base::Json rows = co_await SupaLoom::client()
                              ->from("plan_confirmations")
                              .select("*")
                              .eq("organization_id", *organization)
                              .in("status", {"pending", "failed"})
                              .order("created_at", /*ascending=*/false)
                              .limit(kListLimit)
                              .list();
  // Failed items are among the rows because approveAndSend accepts them again for another try.
  for (const auto& row : rows) out.push_back(PlanConfirmation::fromRow(row));
  co_return out;
}

// Returns an approved item to a state that list shows and approveAndSend takes again, with the
// reason kept in error_text. When the status is no longer "approved", the update matches no row
// and changes nothing.
base::Future<void> PlanConfirmationService::_fail(std::int64_t id, std::string text) {
  // Only an item still approved: one the function already marked sent stays sent.
  co_await SupaLoom::client()
      ->from("plan_confirmations")
      .update(base::Json{{"status", "failed"}, {"error_text", text}})
      .eq("id", id)
      .eq("status", "approved")
      .execute();
}

// Refusals come back as text. Errors from the first read and the approval call pass to the caller,
// while those from the mail function onward are caught, logged and turned into text. The local
// checks stand before the approval so that an item they turn away is not approved first.
base::Future<std::optional<std::string>> PlanConfirmationService::approveAndSend(std::int64_t id) {
  const auto client = SupaLoom::client();
  const auto found =
      co_await client->from("plan_confirmations").select("*").eq("id", id).maybeSingle();
  if (!found) co_return std::string("Confirmation not found.");
  const base::Json& row = *found;
  const std::string status = textOf(row, "status");
  // An early answer from the row as read. The row can still change before the approval call, so
  // that call, not this test, decides who gets the item.
  if (status != "pending" && status != "failed") co_return std::string("Already reviewed.");
  const std::string kind = textOf(row, "kind");
  const base::Json stored =
      row.contains("payload") && row["payload"].is_object() ? row["payload"] : base::Json::object();
  // Kind "ot" may go on without recipients. For other kinds an approval would leave nothing to
  // deliver.
  if (planRecipientsOf(stored).empty() && kind != "ot") co_return std::string("Nothing to send.");
  // The backend checks the right to approve and takes the item in one step, so of two approvers
  // only one sends it.
  const base::Json approval =
      co_await client->rpc("approve_plan_confirmation", base::Json{{"p_id", id}});
  if (!approval.is_object()) throw std::runtime_error("The approval was not answered.");
  // The procedure can refuse in its answer without raising an error. _fail is not called then,
  // because this call did not obtain the item.
  if (approval.contains("error") && approval["error"].is_string())
    co_return approval["error"].get<std::string>();
  // A recorded item ends here as a success, with neither the mail function nor _afterSend run.
  if (approval.value("status", "") == "recorded") co_return std::nullopt;
  // What was approved, should the row have changed since it was read.
  const base::Json payload = approval.contains("payload") && approval["payload"].is_object()
                                 ? approval["payload"]
                                 : stored;

  // co_await is not allowed inside a catch handler, so the outcome is kept in these variables and
  // _fail is awaited after the try block.
  std::optional<std::string> refusal;
  std::optional<std::string> raised;
  bool delivered = false;
  try {
    // Only the two ids are passed; recipients and text are not sent from here.
    const auto answer = co_await client->functions().invoke(
        "plan-send-email",
        base::Json{{"confirmation_id", id}, {"organization_id", textOf(row, "organization_id")}});
    if (answer.data.is_object() && answer.data.contains("error") &&
        !answer.data["error"].is_null()) {
      // The function can report an error in its answer without raising one. Text is kept as it is,
      // and any other JSON value is stored in its serialized form.
      const auto& e = answer.data["error"];
      refusal = e.is_string() ? e.get<std::string>() : e.dump();
    } else {
      // Set before _afterSend runs. If the follow-up throws, the item is then not marked failed,
      // which would offer a delivered mail for sending again.
      delivered = true;
      co_await _afterSend(kind, payload);
    }
  } catch (...) {
    raised = base::describeError(std::current_exception());
  }
  if (refusal) {
    co_await _fail(id, *refusal);
    co_return refusal;
  }
  if (raised) {
    base::debugConsole("PlanConfirmationService.approveAndSend: " + *raised);
    // The row keeps the raw error text; the friendlier wording goes only to the caller.
    if (!delivered) co_await _fail(id, *raised);
    co_return _friendlySendError(*raised);
  }
  co_return std::nullopt;
}

// Leaves the whole change to the backend procedure. There is no status check here and, unlike
// approveAndSend, no message to return.
base::Future<void> PlanConfirmationService::reject(std::int64_t id) {
  co_await SupaLoom::client()->rpc("reject_plan_confirmation", base::Json{{"p_id", id}});
}

// Brings the source record in line with a mail that has gone out. A kind without a branch, or a
// payload without the matching id, changes nothing. Exceptions end up in approveAndSend's catch.
base::Future<void> PlanConfirmationService::_afterSend(std::string kind, base::Json payload) {
  if (kind == "rfq") {
    if (const auto rfqId = idIn(payload, "rfq_id"))
      co_await SupaLoom::client()
          ->from("plan_rfqs")
          .update(base::Json{{"status", "sent"}, {"updated_at", nowText()}})
          .eq("id", *rfqId)
          .execute();
  } else if (kind == "nda") {
    if (const auto ndaId = idIn(payload, "nda_id"))
      co_await SupaLoom::client()
          ->from("supplier_ndas")
          .update(base::Json{{"status", "sent"}, {"sent_at", nowText()}, {"updated_at", nowText()}})
          .eq("id", *ndaId)
          .execute();
  } else if (kind == "po") {
    if (const auto poId = idIn(payload, "po_id"))
      (void)co_await PurchaseOrderService::instance().updatePurchaseOrderStatus(*poId, "sent");
  } else if (kind == "invoice") {
    if (const auto invoiceId = idIn(payload, "invoice_id")) {
      co_await markInvoiceSent(*invoiceId);
      // Read after markInvoiceSent, so the reminders are scheduled from the row as it stands after
      // that step. A row that is not found gets none.
      if (auto row = co_await InvoiceService::instance().getInvoice(*invoiceId))
        co_await InvoiceReminderService::instance().autoScheduleForInvoice(std::move(*row));
    }
  } else if (kind == "estimate") {
    if (const auto estimateId = idIn(payload, "estimate_id")) {
      co_await SupaLoom::client()
          ->from("estimates")
          .update(base::Json{{"status", "sent"}, {"updated_at", nowText()}, {"sent_at", nowText()}})
          .eq("id", *estimateId)
          .execute();
      // Both notices come after the update has finished, so a listener that reloads the estimate
      // can find it marked sent.
      QboAutoSyncService::instance().onFinancialEvent(QboSyncTrigger::estimateSent);
      FinanceRefreshBus::instance().notifyListeners();
      co_await _maybeSmsEstimateSent(*estimateId);
    }
  }
}

// Ends quietly at the first unmet condition: texting disabled, no estimate or client, no phone, or
// a client who does not accept texts. Errors in those lookups still reach the caller, but making
// the link and sending the text are only logged on failure, so they do not turn a sent estimate
// into an error.
base::Future<void> PlanConfirmationService::_maybeSmsEstimateSent(std::int64_t estimateId) {
  if (!co_await SmsService::instance().isEnabled()) co_return;
  const auto estimate = co_await EstimateService::instance().getEstimate(estimateId);
  if (!estimate || !estimate->clientId()) co_return;
  const auto client = co_await ClientsTable().firstRow(
      [id = *estimate->clientId()](supabase::PostgrestQuery q) { return q.eq("id", id); });
  if (!client || client->phone().value_or("").empty()) co_return;
  if (!CommunicationPreferenceService::acceptsTexts(*client)) co_return;
  try {
    const std::string token =
        co_await ClientPortalService::instance().createOrRefreshPortalLink(*estimate->clientId());
    const std::string link = ClientPortalService::instance().portalUrlForToken(token, estimateId);
    (void)co_await SmsService::instance().sendEstimateSent(
        *client->phone(), estimateId, estimate->estimateNumber(), "View: " + link);
  } catch (...) {
    base::debugConsole("PlanConfirmationService._maybeSmsEstimateSent: " +
                       base::describeError(std::current_exception()));
  }
}

}  // namespace app
