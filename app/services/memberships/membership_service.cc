/*
 * Keeps membership plans and client memberships in the `membership_plans` and `client_memberships`
 * tables through the SupaLoom client. Each operation first asks AuthService for the current
 * organization and puts its id into the filter or the written row, so calls depend on the
 * organization context being set beforehand. The object holds no data of its own: lists are built
 * anew on each read, and nothing is cached after a write. The renewal day is worked out here with
 * `BillingIntervalX::next`, in `enroll` from the present and in `renew` from the day the passed
 * membership carries.
 */
#include "app/services/memberships/membership_service.h"

#include <exception>
#include <utility>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/services/sync/sync_context.h"
#include "app/utils/text_format.h"
#include "base/debug_log.h"

namespace app {

// Allocated on the first call and never deleted, so no destructor runs at program exit while a
// pending coroutine might still use it.
MembershipService& MembershipService::instance() {
  static auto* service = new MembershipService();
  return *service;
}

base::Future<std::vector<MembershipPlan>> MembershipService::listPlans() {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return std::vector<MembershipPlan>{};
  try {
    auto query = SupaLoom::client()->from("membership_plans");
    // The id breaks ties between plans of the same name, so their order does not change from one
    // read to the next.
    query.select("*").eq("organization_id", *org).order("name").order("id");
    std::vector<MembershipPlan> plans;
    for (const auto& row : (co_await query.listAll()).toJson())
      plans.push_back(MembershipPlan::fromRow(row));
    co_return plans;
  } catch (const std::exception& e) {
    // The list built so far is local to the try block, so a row that fails to parse halfway
    // discards the rows before it as well. The log line is the only sign that tells a failure from
    // an organization without plans.
    base::debugConsole(std::string("MembershipService.listPlans: ") + e.what());
  }
  co_return std::vector<MembershipPlan>{};
}

base::Future<std::vector<ClientMembership>> MembershipService::listMemberships() {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return std::vector<ClientMembership>{};
  try {
    auto query = SupaLoom::client()->from("client_memberships");
    // Memberships that renew on the same day are ordered by id, which keeps the list stable
    // between reads.
    query.select("*").eq("organization_id", *org).order("renews_on").order("id");
    std::vector<ClientMembership> memberships;
    for (const auto& row : (co_await query.listAll()).toJson())
      memberships.push_back(ClientMembership::fromRow(row));
    co_return memberships;
  } catch (const std::exception& e) {
    base::debugConsole(std::string("MembershipService.listMemberships: ") + e.what());
  }
  co_return std::vector<ClientMembership>{};
}

base::Future<std::optional<std::int64_t>> MembershipService::upsertPlan(MembershipPlanInput plan) {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return std::nullopt;
  // Trimmed before the emptiness test below, so benefits made of blanks alone are stored as null
  // and not as an empty string.
  const std::string benefits = trimmedText(plan.benefits);
  base::Json row = {
      {"organization_id", *org},
      {"name", trimmedText(plan.name)},
      {"price_cents", plan.priceCents},
      {"billing_interval", BillingIntervalX::wire(plan.billingInterval)},
      {"member_discount_percent", plan.memberDiscountPercent},
      {"included_visits", plan.includedVisits},
      {"benefits", benefits.empty() ? base::Json() : base::Json(benefits)},
      {"is_active", plan.isActive},
      {"updated_at", nowUtcIso()},
  };
  // The id is the conflict key of the upsert. With one, an existing plan is updated; a new plan
  // must leave the key out so that the backend assigns it.
  if (plan.id) row["id"] = *plan.id;
  auto upsert = SupaLoom::client()->from("membership_plans");
  upsert.upsert(std::move(row), "id").select("id");
  const auto stored = co_await upsert.maybeSingle();
  // An empty result therefore means no organization, no row handed back, or an id that is not an
  // integer. Backend errors are not caught here.
  if (!stored) co_return std::nullopt;
  const auto& id = stored->value("id", base::Json());
  if (!id.is_number_integer()) co_return std::nullopt;
  co_return id.get<std::int64_t>();
}

base::Future<void> MembershipService::deletePlan(std::int64_t id) {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return;
  auto remove = SupaLoom::client()->from("membership_plans");
  // Both filters must match, so an id that belongs to another organization deletes nothing.
  remove.deleteRows().eq("id", id).eq("organization_id", *org);
  co_await remove.execute();
}

base::Future<void> MembershipService::enroll(std::int64_t clientId, MembershipPlan plan) {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return;
  const auto& user = AuthService::instance().currentUser();
  // Read once for both dates: two readings on either side of midnight could put the start and the
  // renewal a day out of step.
  const auto now = base::DateTime::now();
  auto insert = SupaLoom::client()->from("client_memberships");
  insert.insert({
      {"organization_id", *org},
      {"client_id", clientId},
      {"plan_id", plan.id},
      {"billing_interval", BillingIntervalX::wire(plan.billingInterval)},
      {"status", "active"},
      {"started_on", membershipDate(now)},
      {"renews_on", membershipDate(BillingIntervalX::next(plan.billingInterval, now))},
      {"price_cents", plan.priceCents},
      {"member_discount_percent", plan.memberDiscountPercent},
      {"created_by", user ? base::Json(user->id) : base::Json()},
  });
  co_await insert.execute();
}

// Writes the status text as it is passed and leaves `renews_on` alone; `renew` is the call that
// moves the date.
base::Future<void> MembershipService::setStatus(std::int64_t id, std::string status) {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return;
  auto update = SupaLoom::client()->from("client_memberships");
  update.update({{"status", status}, {"updated_at", nowUtcIso()}})
      .eq("id", id)
      .eq("organization_id", *org);
  co_await update.execute();
}

base::Future<void> MembershipService::renew(ClientMembership membership) {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return;
  // Counting from the renewal day keeps the billing day when a payment comes late: a monthly
  // membership due on 10 March and renewed on 15 March moves to 10 April, not 15 April. The day
  // comes from the passed object and not from the table, so renewing twice with the same copy
  // writes the same date twice.
  const auto from = membership.renewsOn.value_or(base::DateTime::now());
  auto update = SupaLoom::client()->from("client_memberships");
  update
      .update({{"status", "active"},
               {"renews_on", membershipDate(BillingIntervalX::next(membership.billingInterval,
                                                                   from))},
               {"updated_at", nowUtcIso()}})
      .eq("id", membership.id)
      .eq("organization_id", *org);
  co_await update.execute();
}

}  // namespace app
