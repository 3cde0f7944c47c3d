/*
 * Plans payment reminders for invoices and sends the due ones. Planning writes three rows around
 * the due date, unless the invoice already has a reminder. A run lists the organization's due
 * rows, claims them one at a time and hands each claimed one to a step that skips it, e-mails it,
 * texts it or does both. A handled reminder is marked sent with the channel or the reason for
 * skipping; one that went nowhere is released and stays due. A claim must therefore end in one of
 * these two updates.
 */
#include "app/services/invoice_mail/invoice_reminder_service.h"

#include <stdexcept>

#include "app/backend/supabase/database/tables/clients.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/services/clients/communication_preference_service.h"
#include "app/services/identity/auth_service.h"
#include "app/services/invoice_mail/invoice_email.h"
#include "app/services/invoices/invoice_service.h"
#include "app/services/notify/sms_service.h"
#include "app/services/payments/stripe_connect_service.h"
#include "app/services/settings/organization_settings_service.h"
#include "app/utils/unicode_text.h"
#include "base/debug_log.h"

namespace app {

namespace {

// A fixed 24 hours rather than a calendar day, so the local hour can shift when the clocks change
// between two dates.
constexpr auto kDay = std::chrono::hours(24);

// Dates are stored and compared through this one form, so the due filter does not depend on the
// device's time zone.
std::string utcText(const base::DateTime& t) {
  return t.toUtc().toIso8601String();
}

bool contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

}  // namespace

// Allocated once and never deleted, so it stays usable while other static objects are destroyed at
// exit.
InvoiceReminderService& InvoiceReminderService::instance() {
  static InvoiceReminderService* service = new InvoiceReminderService();
  return *service;
}

std::string InvoiceReminderService::overdueMessage(const std::string& invoiceNumber) {
  return "Your invoice " + invoiceNumber +
         " is past due. Please submit payment as soon as possible.";
}

// The order decides when several words match: "over and before" gives before_due. Wording that
// matches nothing, the empty string included, becomes payment_due, so the result is always one of
// the four stored types.
std::string InvoiceReminderService::_normalizeReminderType(const std::string& type) {
  const std::string t = toLowerText(trimText(type));
  if (t == "before_due" || t == "on_due" || t == "overdue" || t == "payment_due") return t;
  if (contains(t, "before")) return "before_due";
  // Compared as a whole, because a search for "due" would also catch "overdue notice" and "due
  // soon".
  if (t == "due") return "on_due";
  if (contains(t, "on_due") || contains(t, "on due")) return "on_due";
  if (contains(t, "over")) return "overdue";
  return "payment_due";
}

base::Future<InvoiceRemindersRow> InvoiceReminderService::scheduleReminder(
    std::int64_t invoiceId, base::DateTime reminderDate, std::string reminderType,
    std::optional<std::string> messageText) {
  const std::string type = _normalizeReminderType(reminderType);
  const auto organization = AuthService::instance().currentOrganizationId();
  if (!organization) throw std::runtime_error("Could not schedule reminder: no organization.");
  // The user may be absent; user_id is then written as null, whereas a missing organization stops
  // the insert.
  const auto& user = AuthService::instance().currentUser();
  base::Json values = {{"organization_id", *organization},
                       {"invoice_id", invoiceId},
                       {"reminder_date", utcText(reminderDate)},
                       {"reminder_type", type},
                       {"status", "scheduled"},
                       {"message_text", messageText.value_or(kDefaultMessage)},
                       {"user_id", user ? base::Json(user->id) : base::Json()}};
  try {
    co_return co_await InvoiceRemindersTable().insert(std::move(values));
  } catch (const supabase::PostgrestException& e) {
    // The constraint name or the code may turn up in any of these three texts, so they are
    // searched as one.
    const std::string text = std::string(e.what()) + " " + e.code() + " " + e.message();
    if (contains(text, "invoice_reminders_reminder_type_check") || contains(text, "23514"))
      throw std::logic_error("Could not schedule reminder: database rejected type \"" + type +
                             "\". Run migration 044_invoice_reminders_type_check.sql in the "
                             "Supabase SQL Editor, then try again.");
    // Rethrown unchanged: autoScheduleForInvoice has to recognise a unique violation from the
    // original exception.
    throw;
  }
}

base::Future<std::vector<InvoiceRemindersRow>> InvoiceReminderService::getRemindersForInvoice(
    std::int64_t invoiceId) {
  co_return co_await InvoiceRemindersTable().queryRows([invoiceId](supabase::PostgrestQuery q) {
    return q.eq("invoice_id", invoiceId).order("reminder_date", /*ascending=*/false);
  });
}

base::Future<void> InvoiceReminderService::autoScheduleForInvoice(InvoicesRow invoice) {
  if (!co_await OrganizationSettingsService::getAutoSendReminders()) co_return;
  const int daysBefore = co_await OrganizationSettingsService::getReminderDaysBeforeDue();
  // An invoice without a due date is treated as due 30 days from now. With 3 days' notice its
  // reminders fall on days 27, 30 and 37.
  const base::DateTime due = invoice.dueDate().value_or(base::DateTime::now().add(30 * kDay));
  const std::int64_t id = invoice.id();
  // One row is enough to know. Its type and status do not matter, so a reminder added by hand or
  // already sent also prevents planning.
  const auto existing = co_await InvoiceRemindersTable().queryRows(
      [id](supabase::PostgrestQuery q) { return q.eq("invoice_id", id); }, 1);
  if (!existing.empty()) co_return;
  const std::string number = invoice.invoiceNumber().value_or("");
  try {
    // For a due date of 10 June and 3 days' notice, the three dates are 7, 10 and 17 June. The
    // first two carry the default message. They are inserted one after another, so a failure
    // leaves out those that follow.
    co_await scheduleReminder(id, due.subtract(daysBefore * kDay), "before_due");
    co_await scheduleReminder(id, due, "on_due");
    co_await scheduleReminder(id, due.add(7 * kDay), "overdue", overdueMessage(number));
  } catch (...) {
    // Another window planned the same invoice at the same moment; its reminders stand.
    if (!supabase::isUniqueViolation(std::current_exception())) throw;
  }
}

base::Future<void> InvoiceReminderService::markReminderSent(std::int64_t reminderId,
                                                            std::string channel) {
  // Also used for skipped reminders, with the reason in sent_via. Leaving "scheduled" is what
  // takes the row out of later runs, and the claim is cleared in the same update.
  co_await InvoiceRemindersTable().update(
      base::Json{{"status", "sent"},
                 {"sent_via", channel},
                 {"updated_at", utcText(base::DateTime::nowUtc())},
                 {"claimed_until", nullptr}},
      [reminderId](supabase::PostgrestQuery q) { return q.eq("id", reminderId); });
}

base::Future<std::optional<base::Json>> InvoiceReminderService::claim(std::int64_t reminderId) {
  base::Json facts = co_await SupaLoom::client()->rpc("claim_invoice_reminder",
                                                      base::Json{{"p_reminder_id", reminderId}});
  // Anything but an object means that this run did not get the reminder and must leave it alone.
  if (!facts.is_object()) co_return std::nullopt;
  co_return facts;
}

base::Future<void> InvoiceReminderService::release(std::int64_t reminderId) {
  // Touches the claim and not the status: a scheduled reminder becomes due again, while one
  // already marked sent stays sent.
  co_await InvoiceRemindersTable().update(
      base::Json{{"claimed_until", nullptr}},
      [reminderId](supabase::PostgrestQuery q) { return q.eq("id", reminderId); });
}

base::Future<int> InvoiceReminderService::processDueReminders() {
  if (!AuthService::instance().currentUser()) co_return 0;
  const auto organization = AuthService::instance().currentOrganizationId();
  if (!organization) co_return 0;
  // This list is a snapshot, and another run may take a row from it before its turn. The claim
  // inside the loop, not this query, decides who sends.
  const supabase::Rows due = co_await SupaLoom::client()
                                 ->from("invoice_reminders")
                                 .select("*")
                                 .eq("organization_id", *organization)
                                 .eq("status", "scheduled")
                                 .lte("reminder_date", utcText(base::DateTime::nowUtc()))
                                 .listByKeys({"id"});
  int sent = 0;
  // Shared by the handle calls of this run, so a setting read for one reminder serves the later
  // ones too.
  auto run = std::make_shared<Run>();
  for (const auto& row : due) {
    const InvoiceRemindersRow reminder(row);
    const std::int64_t id = reminder.id();
    // Another run holds it or has just handled it.
    auto facts = co_await claim(id);
    if (!facts) continue;
    std::optional<std::string> channel;
    // Carries the exception out of the catch block, since C++ does not allow co_await inside a
    // handler and the release below needs one.
    std::exception_ptr error;
    try {
      channel = co_await handle(reminder, std::move(*facts), run);
    } catch (...) {
      error = std::current_exception();
    }
    if (error) {
      // Given back at once rather than when the claim runs out.
      try {
        co_await release(id);
      } catch (...) {
        // A failed release is only logged, so that the caller gets the error that caused it.
        base::debugConsole("InvoiceReminderService.processDueReminders: " +
                           base::describeError(std::current_exception()));
      }
      // Ends the run. Reminders later in the list have not been claimed and stay scheduled for the
      // next one.
      std::rethrow_exception(error);
    }
    // Skipped and released reminders have no channel and are not counted; one sent by both e-mail
    // and text counts once.
    if (channel) ++sent;
  }
  co_return sent;
}

// Organization settings a run reads once, when first needed.
struct InvoiceReminderService::Run {
  // Empty means not read yet, which is different from a setting read as off.
  std::optional<bool> textsOn;
  std::optional<bool> cardsReady;
};

// The channel it went out by; none when it was skipped or nothing went out (then it is given
// back, to be looked at again next run).
base::Future<std::optional<std::string>> InvoiceReminderService::handle(
    InvoiceRemindersRow reminder, base::Json facts, std::shared_ptr<Run> run) {
  const std::int64_t id = reminder.id();
  if (!facts["invoice"].is_object()) {
    co_await release(id);
    co_return std::nullopt;
  }
  const InvoicesRow invoice(facts["invoice"]);
  const std::optional<ClientsRow> client =
      facts["client"].is_object() ? std::optional<ClientsRow>(ClientsRow(facts["client"]))
                                  : std::nullopt;
  // The status as it was when the reminder was claimed. It is not refreshed when markInvoiceSent
  // runs further down.
  const std::string status = invoice.status().value_or("");
  if (status == "paid") {
    // Marked as handled rather than released, or the paid invoice's reminder would come up again
    // in each run.
    co_await markReminderSent(id, "skipped_paid");
    co_return std::nullopt;
  }
  if (status == "void" || status == "cancelled" || status == "canceled") {
    co_await markReminderSent(id, "skipped_void");
    co_return std::nullopt;
  }
  const auto clientId = invoice.clientId();
  // Without a client id or client facts the preference counts as "any".
  const std::string preference =
      clientId && client ? CommunicationPreferenceService::preferenceOf(*client) : "any";
  if (preference == "phone") {
    co_await markReminderSent(id, "skipped_phone_preferred");
    co_return std::nullopt;
  }

  // Set as soon as something has gone out and declared outside the try, so the error path below
  // can still record it.
  std::optional<std::string> channel;
  std::exception_ptr error;
  try {
    bool mailFailed = false;
    if (preference == "any" || preference == "email") {
      std::optional<InvoiceMailOutcome> outcome;
      try {
        outcome = co_await mailInvoiceToClient(invoice.id());
      } catch (...) {
        // An e-mail failure does not end the run. It does hold back the text for a client with
        // preference "any", so the reminder is released and the next run starts again with the
        // e-mail.
        mailFailed = true;
        base::debugConsole("InvoiceReminderService.processDueReminders: " +
                           base::describeError(std::current_exception()));
      }
      // After a failure the outcome is empty. With noAddress no channel is set, but mailFailed
      // stays false, so a client who accepts any channel can still get the text.
      if (outcome == InvoiceMailOutcome::accepted) {
        // Set before the calls that follow: if one of them throws, the reminder is still recorded
        // as sent by e-mail and the client is not mailed twice.
        channel = "email_pdf";
        co_await markInvoiceSent(invoice.id());
        if (auto again = co_await InvoiceService::instance().getInvoice(invoice.id()))
          co_await autoScheduleForInvoice(std::move(*again));
      }
    }
    if (!mailFailed && (preference == "any" || preference == "sms") && clientId) {
      if (!run->textsOn) run->textsOn = co_await SmsService::instance().isEnabled();
      // Texts need the organization's setting on, a client who has not opted out and a phone
      // number. If one is missing, the text is passed over without an error.
      if (*run->textsOn && client && !client->smsOptOut() &&
          !client->phone().value_or("").empty()) {
        const auto number = invoice.invoiceNumber();
        if (!number)
          throw std::runtime_error("Invoice " + std::to_string(invoice.id()) + " has no number");
        const Money balance = Money::fromJson(facts["balance"]).value_or(Money());
        // Asked once per run. While card payments are not ready, no pay link is requested and the
        // text goes out without one.
        if (!run->cardsReady)
          run->cardsReady = (co_await StripeConnectService::instance().getStatus()).isReady();
        std::optional<std::string> payUrl;
        if (*run->cardsReady)
          payUrl = co_await StripeConnectService::instance().ensureInvoicePayUrl(invoice.id());
        const auto failure = co_await SmsService::instance().sendInvoiceReminder(
            *client->phone(), invoice.id(), *number, payUrl, balance);
        // A returned failure leaves channel as it was: still "email_pdf" after a successful
        // e-mail, or empty, in which case the reminder is released.
        if (!failure) channel = channel ? "email_pdf+sms" : "sms";
      }
    }
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    // What already went out stays sent, so the next run does not send it again.
    if (channel) co_await markReminderSent(id, *channel);
    // processDueReminders then releases the claim, which does not undo a "sent" status written
    // just above.
    std::rethrow_exception(error);
  }
  if (!channel) {
    co_await release(id);
    co_return std::nullopt;
  }
  co_await markReminderSent(id, *channel);
  // Only an invoice that was "sent" when claimed moves to "overdue", and only through an overdue
  // reminder, so "partial" is kept. This comes after the reminder is marked, so a failure here
  // does not cause a second sending.
  if (status == "sent" && reminder.reminderType() == "overdue")
    co_await InvoicesTable().update(
        base::Json{{"status", "overdue"}},
        [iid = invoice.id()](supabase::PostgrestQuery q) { return q.eq("id", iid); });
  co_return channel;
}

base::Future<int> processInvoiceReminders() {
  co_return co_await InvoiceReminderService::instance().processDueReminders();
}

}  // namespace app
