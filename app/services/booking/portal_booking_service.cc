/*
 * Turns appointment request rows, passed around as JSON column maps, into clients and jobs, and
 * carries the customer's calls made with a portal token. Staff calls take the organization from
 * the signed-in context and name it in what they send. A conversion settles the client first, then
 * has one backend procedure make the job and link the request, and only then runs the follow-up
 * steps for a new job. The portal calls need no organization and turn failures into an empty
 * result or a sentence, while staff calls let them through.
 */
#include "app/services/booking/portal_booking_service.h"

#include <stdexcept>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/clients/lead_clients.h"
#include "app/services/portal/portal_call.h"
#include "app/services/identity/auth_service.h"
#include "app/services/identity/technician_roster_service.h"
#include "app/services/jobs/job_id_service.h"
#include "app/services/sync/job_reminder_service.h"
#include "app/services/sync/sync_context.h"
#include "app/utils/unicode_text.h"
#include "base/debug_log.h"

namespace app {

namespace {

constexpr const char* kTable = "portal_appointment_requests";

// A text column that holds something; none for null, other kinds and "".
std::optional<std::string> textOf(const base::Json& row, const char* key) {
  const auto it = row.find(key);
  if (it == row.end() || !it->is_string() || it->get<std::string>().empty()) return std::nullopt;
  return it->get<std::string>();
}

// Reads an id sent as a JSON integer or as text. Text must be a number to its last character:
// "12a" parses as 12 with one character left over, so it gives none. Empty or overflowing text
// makes stoll throw, which also gives none.
std::optional<std::int64_t> integerOf(const base::Json& row, const char* key) {
  const auto it = row.find(key);
  if (it == row.end()) return std::nullopt;
  if (it->is_number_integer()) return it->get<std::int64_t>();
  if (it->is_string()) {
    const std::string text = it->get<std::string>();
    std::size_t used = 0;
    try {
      const std::int64_t value = std::stoll(text, &used);
      if (used == text.size()) return value;
    } catch (...) {
    }
  }
  return std::nullopt;
}

// Returns a copy, so a caller keeps working on the same organization across its awaits even when
// the context changes meanwhile. An empty id counts as no organization.
std::optional<std::string> organizationId() {
  const auto& context = AuthService::instance().organizationContext();
  if (!context || context->organizationId.empty()) return std::nullopt;
  return context->organizationId;
}

}  // namespace

// Made on first use and not deleted, so code still running while the process exits does not meet a
// destroyed static.
PortalBookingService& PortalBookingService::instance() {
  static PortalBookingService* service = new PortalBookingService();
  return *service;
}

base::Future<std::vector<base::Json>> PortalBookingService::listPendingForOrg() {
  const auto org = organizationId();
  if (!org) co_return std::vector<base::Json>{};
  auto query = SupaLoom::client()->from(kTable);
  // Paged, so the server's row cap cannot shorten the list; the id keeps pages apart.
  query.select("*").eq("organization_id", *org).order("created_at").order("id");
  const base::Json rows = co_await query.listAll();
  co_return std::vector<base::Json>(rows.begin(), rows.end());
}

base::Future<void> PortalBookingService::updateRequestStatus(std::int64_t requestId,
                                                             std::string status) {
  const auto org = organizationId();
  if (!org) co_return;
  // Both filters must match. An id from another organization matches no row, and the call then
  // ends without an error.
  co_await SupaLoom::client()
      ->from(kTable)
      .update({{"status", status}})
      .eq("id", requestId)
      .eq("organization_id", *org)
      .execute();
}

std::string PortalBookingService::_jobTitle(const base::Json& request) {
  const std::string service = trimText(textOf(request, "service_requested").value_or(""));
  return service.empty() ? "Appointment request" : service;
}

std::optional<std::string> PortalBookingService::_jobDescription(const base::Json& request) {
  struct Line {
    const char* column;
    const char* label;
  };
  // The order here is the order of the lines in the job's description. Notes carry an empty label
  // and appear as the customer wrote them.
  static constexpr Line kLines[] = {{"preferred_time_notes", "Preferred time: "},
                                    {"customer_address", "Address: "},
                                    {"notes", ""},
                                    {"customer_phone", "Phone: "},
                                    {"customer_email", "Email: "}};
  std::string out;
  for (const Line& line : kLines) {
    const auto value = textOf(request, line.column);
    if (!value) continue;
    // The break goes before each line but the first, so skipped columns leave no blank lines. With
    // only an address "1 Main St" and a phone "555-0100" the result is "Address: 1 Main St\nPhone:
    // 555-0100".
    if (!out.empty()) out += '\n';
    out += line.label + *value;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

base::Future<std::int64_t> PortalBookingService::_ensureClient(base::Json request,
                                                               std::string organizationId) {
  // The client's notes take the service asked for; the request's own notes go into the job's
  // description instead.
  const LeadContact contact{.name = textOf(request, "customer_name"),
                            .email = textOf(request, "customer_email"),
                            .phone = textOf(request, "customer_phone"),
                            .address = textOf(request, "customer_address"),
                            .notes = textOf(request, "service_requested")};
  if (auto found = co_await findLeadClient(organizationId, contact)) co_return *found;
  co_return co_await createLeadClient(organizationId, "BK-", contact, "Booking lead");
}

base::Future<AppointmentConversionResult> PortalBookingService::convertToClientAndJob(
    base::Json request) {
  const auto org = organizationId();
  if (!org) throw std::logic_error(kNoOrganization);
  const auto requestId = integerOf(request, "id");
  if (!requestId) throw std::logic_error(kInvalidRequest);

  std::int64_t clientId = 0;
  // A client already linked to the request is used as it is, with no matching by contact.
  // Otherwise the client is found or made before the backend call below, so it remains even if
  // that call fails.
  if (auto own = integerOf(request, "client_id")) {
    clientId = *own;
  } else {
    clientId = co_await _ensureClient(request, *org);
  }
  // A request known to have its job needs no number; the backend decides either way.
  base::Json number;
  if (!integerOf(request, "job_id")) number = co_await JobIdService::instance().suggestNextJobId();

  // Job, raised number and the request's link are one step on the backend.
  const base::Json answer = co_await SupaLoom::client()->rpc(
      "convert_appointment_request", {{"p_organization_id", *org},
                                      {"p_request_id", *requestId},
                                      {"p_client_id", clientId},
                                      {"p_job_id", number},
                                      {"p_title", _jobTitle(request)},
                                      {"p_description", _jobDescription(request).value_or("")}});
  // This "job_id" is the job's integer row id, while "job_id" inside the returned job row, read
  // further down, is the business number as text.
  const auto jobId = answer.is_object() ? integerOf(answer, "job_id") : std::nullopt;
  if (!jobId) throw std::runtime_error("The backend did not answer with the request's job.");
  AppointmentConversionResult result{.jobId = *jobId};
  // The job existed already, perhaps from a conversion running at the same time. Stopping here
  // keeps assignment and reminder to the one call that made the job, and leaves jobNumber empty.
  if (!answer.value("created", false) || !answer["job"].is_object()) co_return result;

  const base::Json job = answer["job"];
  result.jobNumber = textOf(job, "job_id");
  co_await TechnicianRosterService::instance().autoAssignJobIfSingleTech(*jobId);
  co_await JobReminderService::autoScheduleForJob(co_await SyncContext::current(), job);
  co_return result;
}

base::Future<std::optional<PortalBookingConfig>> PortalBookingService::loadForPortalToken(
    std::string portalToken) {
  // A failed call is logged and then looks the same to the caller as a tab that is switched off.
  try {
    co_return configFromAnswer(co_await invokePortalFunction(
        "portal-data", {{"access_token", portalToken}, {"action", "get_booking_config"}}));
  } catch (...) {
    base::debugConsole("PortalBookingService.loadForPortalToken: " +
                       base::describeError(std::current_exception()));
  }
  co_return std::nullopt;
}

std::optional<PortalBookingConfig> PortalBookingService::configFromAnswer(
    const base::Json& answer) {
  // For an answer that is not an object, end() stands for a missing key, so the next line refuses
  // it without a lookup.
  const auto enabled = answer.is_object() ? answer.find("enabled") : answer.end();
  if (!portalAnswerOk(answer) || enabled == answer.end() || *enabled != true) return std::nullopt;
  return PortalBookingConfig{.headline = textOf(answer, "headline"),
                             .welcome = textOf(answer, "welcome")};
}

base::Future<std::optional<std::string>> PortalBookingService::submitFromPortal(
    std::string portalToken, std::optional<std::string> notes,
    std::optional<base::DateTime> preferredDate, std::optional<std::string> preferredTimeNotes) {
  // Fields left out are sent as explicit nulls, so the body has the same keys each time.
  const auto textOrNull = [](const std::optional<std::string>& text) {
    return text ? base::Json(*text) : base::Json();
  };
  // An ISO 8601 date and time starts with YYYY-MM-DD, so the first ten characters are the day:
  // "2026-03-09T14:30:00" is sent as "2026-03-09".
  base::Json body{{"access_token", portalToken},
                  {"action", "submit_appointment"},
                  {"preferred_date", preferredDate
                                         ? base::Json(preferredDate->toIso8601String().substr(0, 10))
                                         : base::Json()},
                  {"preferred_time_notes", textOrNull(preferredTimeNotes)},
                  {"notes", textOrNull(notes)}};
  try {
    const base::Json answer = co_await invokePortalFunction("portal-data", std::move(body));
    if (portalAnswerOk(answer)) co_return std::nullopt;
    // The backend answered but refused: its own reason goes to the customer if it gave one, else
    // the general sentence.
    co_return portalAnswerError(answer).value_or(kSubmitFailed);
  } catch (...) {
    base::debugConsole("PortalBookingService.submitFromPortal: " +
                       base::describeError(std::current_exception()));
  }
  // Reached only after an exception, so this sentence means the call itself broke down, not that
  // the request was refused.
  co_return std::string(kSubmitUnavailable);
}

}  // namespace app
