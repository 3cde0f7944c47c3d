/*
 * Builds the office's and the portal's views of an add-on request, and the visit-prep question,
 * from JSON rows, and words them for display. The small readers at the top all rest on present,
 * which folds a missing key, a null and a row that is no object into one answer, absent; each
 * fromJson then picks the fallback. Only the two request types insist on an id, and they read it
 * first. Job title and date come from an object nested under "jobs".
 */
#include "app/models/job_addon_request.h"

#include <algorithm>
#include <cmath>

#include "app/models/keyed_enum.h"
#include "app/utils/unicode_text.h"
#include "platform/intl/intl.h"

namespace app {
namespace {

// Entries carry no enum value, so position alone ties them to AddonRequestStatus: "quoted" is
// second here because quoted is second there. Add or move entries in both places together; the
// same holds for the sources below.
constexpr KeyedEnumInfo kStatusInfo[] = {
    {"new", "Needs a price"}, {"quoted", "Waiting on the customer"},
    {"approved", "Approved"}, {"declined", "Declined"},
    {"invoiced", "Invoiced"}, {"cancelled", "Dismissed"}};
constexpr KeyedEnumInfo kSourceInfo[] = {{"sms", "Text message"},
                                         {"portal", "Customer portal"},
                                         {"email", "Email"},
                                         {"staff", "Added by staff"}};

const base::Json* present(const base::Json& row, std::string_view key) {
  if (!row.is_object()) return nullptr;
  auto it = row.find(key);
  if (it == row.end() || it->is_null()) return nullptr;
  return &*it;
}

// Reads a whole number, cutting a fraction toward zero: 7.9 gives 7 and -7.9 gives -7. Text such
// as "7" is absent, not converted.
std::optional<std::int64_t> integer(const base::Json& row, std::string_view key) {
  const base::Json* v = present(row, key);
  if (!v || !v->is_number()) return std::nullopt;
  // Integers bypass double, which would lose digits above 2^53.
  if (v->is_number_integer()) return v->get<std::int64_t>();
  const double real = v->get<double>();
  if (!std::isfinite(real)) return std::nullopt;
  // Casting a double outside the 64-bit range is undefined, so the value is first held just inside
  // the limit of about 9.223e18. Clamping does not help with NaN, hence the finite check before
  // it.
  return static_cast<std::int64_t>(std::trunc(std::clamp(real, -9.2e18, 9.2e18)));
}

std::int64_t requiredId(const base::Json& row) {
  if (!row.is_object()) throw base::JsonTypeError("an add-on request is no object");
  auto id = integer(row, "id");
  if (!id) throw base::JsonTypeError("field \"id\" is no number");
  return *id;
}

std::optional<double> real(const base::Json& row, std::string_view key) {
  const base::Json* v = present(row, key);
  if (!v || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

std::optional<std::string> text(const base::Json& row, std::string_view key) {
  const base::Json* v = present(row, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::optional<base::DateTime> date(const base::Json& row, std::string_view key) {
  const auto value = text(row, key);
  if (!value || value->empty()) return std::nullopt;
  const auto parsed = base::DateTime::tryParse(*value);
  if (!parsed) return std::nullopt;
  return parsed->toLocal();
}

// Gives the nested job, or a shared null value when "jobs" is missing or no object. Reading any
// key from that null yields absent, so callers need no check of their own. The reference points
// into row and is valid only as long as row is.
const base::Json& embeddedJob(const base::Json& row) {
  static const base::Json none;
  const base::Json* job = present(row, "jobs");
  return job && job->is_object() ? *job : none;
}

}  // namespace

std::string_view addonRequestStatusKey(AddonRequestStatus value) {
  return keyedEnumInfo(kStatusInfo, value).key;
}
std::string_view addonRequestStatusLabel(AddonRequestStatus value) {
  return keyedEnumInfo(kStatusInfo, value).label;
}
AddonRequestStatus addonRequestStatusFromKey(const std::optional<std::string>& key) {
  return keyedEnumFromKey(kStatusInfo, key, AddonRequestStatus::isNew);
}
std::string_view addonRequestSourceKey(AddonRequestSource value) {
  return keyedEnumInfo(kSourceInfo, value).key;
}
std::string_view addonRequestSourceLabel(AddonRequestSource value) {
  return keyedEnumInfo(kSourceInfo, value).label;
}
AddonRequestSource addonRequestSourceFromKey(const std::optional<std::string>& key) {
  return keyedEnumFromKey(kSourceInfo, key, AddonRequestSource::staff);
}

JobAddonRequest JobAddonRequest::fromJson(const base::Json& row) {
  JobAddonRequest r;
  r.id = requiredId(row);
  r.organizationId = text(row, "organization_id");
  r.requestText = text(row, "request_text").value_or("");
  r.status = addonRequestStatusFromKey(text(row, "status"));
  r.source = addonRequestSourceFromKey(text(row, "source"));
  r.createdAt = date(row, "created_at").value_or(base::DateTime::now());
  r.jobId = integer(row, "job_id");
  r.clientId = integer(row, "client_id");
  r.recurrenceId = text(row, "recurrence_id");
  r.price = real(row, "price");
  r.priceNote = text(row, "price_note");
  r.quotedAt = date(row, "quoted_at");
  r.decidedAt = date(row, "decided_at");
  r.decidedVia = text(row, "decided_via");
  r.declineReason = text(row, "decline_reason");
  r.invoiceId = integer(row, "invoice_id");
  r.clientName = text(row, "client_name");
  const base::Json& job = embeddedJob(row);
  r.jobTitle = text(job, "title");
  r.jobScheduledDate = date(job, "scheduled_date");
  return r;
}

std::string JobAddonRequest::priceLabel() const {
  if (!price) return "No price yet";
  return intl::formatCurrency(*price, "USD");
}

// Each phrase in via brings its own leading space, so an empty one leaves no gap: approved, "sms"
// and 85 give "Approved by text at $85.00". An absent decidedVia equals none of the words and ends
// in the empty phrase.
std::string JobAddonRequest::describeState() const {
  const std::string via = decidedVia == "sms"      ? " by text"
                          : decidedVia == "portal" ? " in the portal"
                          : decidedVia == "staff"  ? " by your team"
                                                   : "";
  switch (status) {
    case AddonRequestStatus::isNew:
      return "Needs a price before the customer can agree to it";
    case AddonRequestStatus::quoted:
      return "Quoted " + priceLabel() + " — waiting for the customer to answer";
    case AddonRequestStatus::approved:
      return "Approved" + via + " at " + priceLabel();
    case AddonRequestStatus::declined:
      return "Declined" + via +
             (declineReason && !declineReason->empty() ? " — " + *declineReason : "");
    case AddonRequestStatus::invoiced:
      return "Invoiced at " + priceLabel();
    case AddonRequestStatus::cancelled:
      return "Dismissed";
  }
  // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
  // when a new status lacks a sentence.
  return "";
}

PortalAddonRequest PortalAddonRequest::fromJson(const base::Json& element) {
  PortalAddonRequest r;
  r.id = requiredId(element);
  r.requestText = text(element, "request_text").value_or("");
  // An unknown status is kept here, not folded into new as in the office's view; it then satisfies
  // neither isApproved nor needsAnswer.
  r.status = text(element, "status").value_or("new");
  r.price = real(element, "price");
  r.priceNote = text(element, "price_note");
  const base::Json& job = embeddedJob(element);
  r.jobTitle = text(job, "title");
  r.jobScheduledDate = date(job, "scheduled_date");
  return r;
}

// No field is required, so even a value that is no object gives a request with every field absent.
PortalPrepRequest PortalPrepRequest::fromJson(const base::Json& visit) {
  PortalPrepRequest r;
  r.jobId = integer(visit, "job_id");
  r.title = text(visit, "title");
  r.scheduledDate = date(visit, "scheduled_date");
  r.instructions = text(visit, "instructions");
  r.deadline = date(visit, "deadline");
  return r;
}

std::string PortalPrepRequest::ask() const {
  const std::string trimmed = instructions ? trimText(*instructions) : std::string();
  return trimmed.empty() ? "the site is ready for us" : trimmed;
}

}  // namespace app
