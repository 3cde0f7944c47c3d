// A customer's request for extra work on a booked visit (a `job_addon_requests` row), as the
// office works it and as the customer's portal shows it, and the visit-prep question the portal
// asks. Rows are read leniently: a malformed optional value reads as absent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/time.h"

namespace app {

// The order matters: the job page's card branches on it.
enum class AddonRequestStatus { isNew, quoted, approved, declined, invoiced, cancelled };
enum class AddonRequestSource { sms, portal, email, staff };

std::string_view addonRequestStatusKey(AddonRequestStatus value);
std::string_view addonRequestStatusLabel(AddonRequestStatus value);
// Exact, case-sensitive; anything else is new.
AddonRequestStatus addonRequestStatusFromKey(const std::optional<std::string>& key);

std::string_view addonRequestSourceKey(AddonRequestSource value);
std::string_view addonRequestSourceLabel(AddonRequestSource value);
// Exact, case-sensitive; anything else is staff.
AddonRequestSource addonRequestSourceFromKey(const std::optional<std::string>& key);

struct JobAddonRequest {
  std::int64_t id = 0;
  std::optional<std::string> organizationId;
  std::string requestText;
  AddonRequestStatus status = AddonRequestStatus::isNew;
  AddonRequestSource source = AddonRequestSource::staff;
  base::DateTime createdAt = base::DateTime::fromMicrosecondsSinceEpoch(0);
  std::optional<std::int64_t> jobId;
  std::optional<std::int64_t> clientId;
  std::optional<std::string> recurrenceId;
  std::optional<double> price;
  std::optional<std::string> priceNote;
  std::optional<base::DateTime> quotedAt;
  std::optional<base::DateTime> decidedAt;
  std::optional<std::string> decidedVia;  // "sms", "portal" or "staff"
  std::optional<std::string> declineReason;
  std::optional<std::int64_t> invoiceId;
  std::optional<std::string> clientName;
  std::optional<std::string> jobTitle;
  std::optional<base::DateTime> jobScheduledDate;

  // Throws base::JsonTypeError when the row is no object or "id" is no number. A missing or
  // unreadable "created_at" reads as the current local time.
  static JobAddonRequest fromJson(const base::Json& row);

  // One sentence on where the request stands.
  std::string describeState() const;
  // "No price yet", or the price as money.
  std::string priceLabel() const;
};

// The same request as the customer's portal lists it; the status stays the text it came as.
struct PortalAddonRequest {
  std::int64_t id = 0;
  std::string requestText;
  std::string status = "new";
  std::optional<double> price;
  std::optional<std::string> priceNote;
  std::optional<std::string> jobTitle;
  std::optional<base::DateTime> jobScheduledDate;

  // Throws base::JsonTypeError when the element is no object or "id" is no number.
  static PortalAddonRequest fromJson(const base::Json& element);

  bool isApproved() const { return status == "approved" || status == "invoiced"; }
  // A quoted request without a price asks nothing of the customer.
  bool needsAnswer() const { return status == "quoted" && price.has_value(); }
};

// The next visit that waits for the customer to get the site ready.
struct PortalPrepRequest {
  std::optional<std::int64_t> jobId;
  std::optional<std::string> title;
  std::optional<base::DateTime> scheduledDate;
  std::optional<std::string> instructions;
  std::optional<base::DateTime> deadline;

  static PortalPrepRequest fromJson(const base::Json& visit);

  // What the office asks to have ready: the trimmed instructions, else a general ask.
  std::string ask() const;
};

}  // namespace app
