// The appointment requests that reach an organization from its customers, as staff see and work
// them: listed, given a status, and turned into a client and a scheduled job.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/future.h"
#include "base/json.h"
#include "base/time.h"

namespace app {

struct AppointmentConversionResult {
  std::int64_t jobId = 0;
  // The business job id; only when the conversion made the job.
  std::optional<std::string> jobNumber;
};

// The portal's visit-request tab; having one at all means the tab is on.
struct PortalBookingConfig {
  std::optional<std::string> headline;
  std::optional<std::string> welcome;
};

class PortalBookingService {
 public:
  static PortalBookingService& instance();

  static constexpr const char* kNoOrganization = "Sign in to convert appointment requests.";
  static constexpr const char* kInvalidRequest = "Invalid appointment request.";
  static constexpr const char* kSubmitFailed = "Could not submit appointment request.";
  static constexpr const char* kSubmitUnavailable = "Appointment request unavailable.";

  // Every request row of the current organization (column maps), newest first, whatever its
  // status; none without an organization. Backend failures reach the caller.
  base::Future<std::vector<base::Json>> listPendingForOrg();
  // Sets the status of the current organization's request; nothing without an organization.
  base::Future<void> updateRequestStatus(std::int64_t requestId, std::string status);
  // The request's client (its own, a match or a new one) and its scheduled job, made once
  // however many conversions run at the same time. Fails with std::logic_error(kNoOrganization
  // or kInvalidRequest) before any write; backend and device failures reach the caller, and what
  // was written before them stays.
  base::Future<AppointmentConversionResult> convertToClientAndJob(base::Json request);

  // The customer's side, by portal token. None when the tab is off, the link is refused or the
  // call fails.
  base::Future<std::optional<PortalBookingConfig>> loadForPortalToken(std::string portalToken);
  // The "get_booking_config" answer; none when it is not ok or the tab is off.
  static std::optional<PortalBookingConfig> configFromAnswer(const base::Json& answer);
  // None when the request was recorded, else the sentence for the customer. Only the day of
  // `preferredDate` is sent.
  base::Future<std::optional<std::string>> submitFromPortal(
      std::string portalToken, std::optional<std::string> notes,
      std::optional<base::DateTime> preferredDate, std::optional<std::string> preferredTimeNotes);

  // The client of the request in the organization: matched by e-mail, then phone, else made.
  base::Future<std::int64_t> _ensureClient(base::Json request, std::string organizationId);
  // The job's title: the service asked for, else "Appointment request".
  static std::string _jobTitle(const base::Json& request);
  // The job's description lines (time wish, address, notes, phone, e-mail); none when empty.
  static std::optional<std::string> _jobDescription(const base::Json& request);

 private:
  PortalBookingService() = default;
};

}  // namespace app
