// Membership plans a business sells and its customers' memberships, with the renewal-day
// arithmetic of their billing intervals. Money is integer cents.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/json.h"
#include "base/time.h"

namespace app {

enum class BillingInterval { monthly, yearly };

struct BillingIntervalX {
  // "yearly" is yearly; any other text, or none, monthly.
  static BillingInterval fromWire(const base::Json& value);
  static std::string wire(BillingInterval interval);
  // One interval on from the moment's calendar day, as a local midnight; a day past the end of
  // its month rolls into the next (31 January monthly is 3 March in a common year).
  static base::DateTime next(BillingInterval interval, const base::DateTime& from);
};

struct MembershipPlan {
  std::int64_t id = 0;
  std::string name = "Plan";
  std::int64_t priceCents = 0;
  BillingInterval billingInterval = BillingInterval::monthly;
  double memberDiscountPercent = 0;
  std::int64_t includedVisits = 0;
  bool isActive = true;
  std::optional<std::string> description;
  std::optional<std::string> benefits;

  // Throws std::invalid_argument for a row without a numeric id.
  static MembershipPlan fromRow(const base::Json& row);
  // "$25/mo", "$25.50/yr".
  std::string priceLabel() const;
};

struct ClientMembership {
  std::int64_t id = 0;
  std::int64_t clientId = 0;
  std::optional<std::int64_t> planId;
  // The plan's interval at enrolment, kept when the plan changes or goes.
  BillingInterval billingInterval = BillingInterval::monthly;
  std::string status = "active";
  std::optional<base::DateTime> startedOn;
  std::optional<base::DateTime> renewsOn;
  std::int64_t priceCents = 0;
  double memberDiscountPercent = 0;
  std::optional<std::int64_t> visitsUsed;
  std::optional<std::string> notes;

  static ClientMembership fromRow(const base::Json& row);
  bool isActive() const { return status == "active"; }
  // Due from local midnight of its renewal day on, whatever its status.
  bool isDueByDate(const base::DateTime& now = base::DateTime::now()) const;
};

// "$25" for whole dollars, else "$25.50".
std::string membershipMoney(std::int64_t cents);
// A local date as the backend stores it: "2027-03-03".
std::string membershipDate(const base::DateTime& day);
// Typed dollars as cents: trimmed, 0 when unreadable, halves away from zero.
std::int64_t typedDollarsToCents(const std::string& text);

}  // namespace app
