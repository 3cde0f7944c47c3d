// The organization's membership plans and its customers' memberships on the backend.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/models/membership.h"
#include "base/future.h"

namespace app {

struct MembershipPlanInput {
  std::optional<std::int64_t> id;  // none for a new plan
  std::string name;
  std::int64_t priceCents = 0;
  BillingInterval billingInterval = BillingInterval::monthly;
  double memberDiscountPercent = 0;
  std::int64_t includedVisits = 0;
  std::string benefits;
  bool isActive = true;
};

class MembershipService {
 public:
  static MembershipService& instance();

  // Reads answer an empty list on any failure, and without an organization.
  base::Future<std::vector<MembershipPlan>> listPlans();
  base::Future<std::vector<ClientMembership>> listMemberships();

  // Writes do nothing without an organization; backend failures reach the caller. A saved plan
  // keeps the description it holds.
  base::Future<std::optional<std::int64_t>> upsertPlan(MembershipPlanInput plan);
  base::Future<void> deletePlan(std::int64_t id);
  // Copies the plan's price, discount and interval, renewing one interval after today.
  base::Future<void> enroll(std::int64_t clientId, MembershipPlan plan);
  base::Future<void> setStatus(std::int64_t id, std::string status);
  // Active again, one interval of its own on from its renewal day (from today without one).
  base::Future<void> renew(ClientMembership membership);

 private:
  MembershipService() = default;
};

}  // namespace app
