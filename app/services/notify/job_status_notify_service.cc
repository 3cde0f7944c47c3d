/*
 * Tells a job's customer by text, and its office by a backend event, that a technician is on the
 * way or has arrived. announce writes the customer's message, sends it if the number, the SMS
 * setting and the client's preference allow, and then notifies the office whether or not a text
 * went out. The result reports the two outcomes separately and carries the message in either case.
 */
#include "app/services/notify/job_status_notify_service.h"

#include "app/backend/supabase/supa_loom.h"
#include "app/services/clients/communication_preference_service.h"
#include "app/services/identity/auth_service.h"
#include "app/services/notify/sms_service.h"
#include "app/utils/unicode_text.h"
#include "base/debug_log.h"

namespace app {

namespace {

// Text of nothing but white space counts as missing, so no sentence is left with a gap in it.
std::string orDefault(const std::optional<std::string>& text, const char* fallback) {
  const std::string t = text ? trimText(*text) : "";
  return t.empty() ? fallback : t;
}

}  // namespace

JobStatusNotifyService& JobStatusNotifyService::instance() {
  static JobStatusNotifyService* service = new JobStatusNotifyService();
  return *service;
}

// The suffix goes straight after the title, so it must bring its own separator: "Sink repair" with
// ", about 10 min" gives "On my way to Sink repair, about 10 min. See you soon!" An arrival
// ignores it.
std::string JobStatusNotifyService::customerMessage(
    JobStatusMilestone milestone, const std::string& jobTitle,
    const std::optional<std::string>& arrivalSuffix) {
  const std::string title = orDefault(jobTitle, "your appointment");
  if (milestone == JobStatusMilestone::arrived)
    return "I've arrived for " + title + " and will get started shortly.";
  return "On my way to " + title + arrivalSuffix.value_or("") + ". See you soon!";
}

base::Future<JobStatusNotifyResult> JobStatusNotifyService::announce(
    std::optional<std::int64_t> clientId, std::string clientName,
    std::optional<std::string> arrivalSuffix, std::string jobTitle, JobStatusMilestone milestone,
    std::optional<std::string> customerPhone, std::optional<std::string> technicianName) {
  JobStatusNotifyResult result;
  result.message = customerMessage(milestone, jobTitle, arrivalSuffix);
  const std::string phone = customerPhone ? trimText(*customerPhone) : "";
  // The SMS setting is asked for only when there is a number to send to.
  if (!phone.empty() && co_await SmsService::instance().isEnabled()) {
    // A client who refused texts gets none, whatever the occasion.
    // When the refusal cannot be read, no text goes out; the caller offers it by hand.
    bool optedOut = false;
    // A preference is stored per client, so without an id there is none to look up and optedOut
    // stays false.
    if (clientId) {
      try {
        optedOut = co_await CommunicationPreferenceService::instance().hasOptedOutOfSms(*clientId);
      } catch (...) {
        base::debugConsole("JobStatusNotifyService.announce: " +
                           base::describeError(std::current_exception()));
        optedOut = true;
      }
    }
    if (!optedOut) {
      const auto error = co_await SmsService::instance().sendSms(
          result.message, phone,
          {.messageType =
               milestone == JobStatusMilestone::enRoute ? "status_enroute" : "status_arrived",
           .clientId = clientId});
      // sendSms answers with an error or nothing; smsSent keeps its default when no text was
      // tried.
      result.smsSent = !error.has_value();
    }
  }
  // The strings are moved only here, after the customer's message has been built from them.
  result.officeNotified =
      co_await _notifyOffice(milestone, std::move(clientName), std::move(arrivalSuffix),
                             std::move(jobTitle), std::move(technicianName));
  co_return result;
}

base::Future<bool> JobStatusNotifyService::_notifyOffice(
    JobStatusMilestone milestone, std::string clientName, std::optional<std::string> arrivalSuffix,
    std::string jobTitle, std::optional<std::string> technicianName) {
  const auto& context = AuthService::instance().organizationContext();
  if (!context || context->organizationId.empty()) co_return false;
  // Copied because context is a reference to the service's own state, which may change while the
  // call below waits.
  const std::string organizationId = context->organizationId;
  // With the names and the title all blank, the body still reads as a sentence: "A technician is
  // on the way to the customer for a visit."
  const std::string technician = orDefault(technicianName, "A technician");
  const std::string client = orDefault(clientName, "the customer");
  const std::string title = orDefault(jobTitle, "a visit");
  const std::string suffix = arrivalSuffix ? trimText(*arrivalSuffix) : "";
  const bool enRoute = milestone == JobStatusMilestone::enRoute;
  const std::string defaultTitle = (enRoute ? "On the way: " : "Arrived: ") + title;
  const std::string defaultBody =
      enRoute ? technician + " is on the way to " + client + " for " + title + suffix + "."
              : technician + " arrived at " + client + " for " + title + ".";
  // A failure here is logged and becomes false, so it does not cost the caller the result of the
  // text already sent.
  try {
    // The event key and the default texts follow the same enRoute flag, so they cannot disagree
    // about the milestone. The payload carries the values after their defaults, so a blank client
    // name arrives as "the customer".
    co_await SupaLoom::client()->rpc("emit_notification_event",
                                     {{"p_organization_id", organizationId},
                                      {"p_event_key", enRoute ? "job.enroute" : "job.arrived"},
                                      {"p_payload",
                                       {{"client_name", client},
                                        {"job_title", title},
                                        {"eta", suffix},
                                        {"technician", technician}}},
                                      {"p_default_title", defaultTitle},
                                      {"p_default_body", defaultBody}});
    co_return true;
  } catch (...) {
    base::debugConsole("JobStatusNotifyService._notifyOffice: " +
                       base::describeError(std::current_exception()));
  }
  co_return false;
}

}  // namespace app
