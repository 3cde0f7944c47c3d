/*
 * Stores commission plans and entries for the current organization and adds entries up per user.
 * Each backend method first asks for the organization and ends without a request if there is none.
 * The two list methods log a failure and return an empty list, while the writing methods let it
 * reach the caller. Entries are filed under a month text from _monthWire, so adding, listing and
 * moving them must all use it to meet the same rows. payouts works only on the entries passed to
 * it, so after setStatusForPeriod the month has to be listed again before totals are current.
 */
#include "app/services/commissions/commission_service.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <map>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/utils/failure_text.h"
#include "app/utils/unicode_text.h"
#include "base/debug_log.h"

namespace app {

namespace {

std::optional<std::string> organization() {
  return AuthService::instance().currentOrganizationId();
}

// JSON null when nobody is signed in, so the column is written as null, not left out.
base::Json userOrNull() {
  const auto& user = AuthService::instance().currentUser();
  return user ? base::Json(user->id) : base::Json(nullptr);
}

std::string nowStamp() {
  return base::DateTime::nowUtc().toIso8601String();
}

}  // namespace

CommissionService& CommissionService::instance() {
  static CommissionService service;
  return service;
}

// Converts to local time before taking the month. At five hours behind UTC, 2026-04-01 02:00 UTC
// is still 31 March, so the key is 1 March.
base::DateTime CommissionService::monthKey(base::DateTime date) {
  const base::DateTime local = date.toLocal();
  return base::DateTime::local(local.year(), local.month(), 1);
}

std::string CommissionService::_monthWire(base::DateTime month) {
  const base::DateTime key = monthKey(month);
  char buf[32];
  // The month is padded to two digits because the text is compared for equality: March 2026 has to
  // be "2026-03-01" each time.
  std::snprintf(buf, sizeof buf, "%d-%02d-01", key.year(), key.month());
  return buf;
}

base::Future<std::vector<CommissionPlan>> CommissionService::listPlans() {
  std::vector<CommissionPlan> plans;
  const auto org = organization();
  if (!org) co_return plans;
  try {
    const base::Json rows = co_await SupaLoom::client()
                                ->from("commission_plans")
                                .select("*")
                                .eq("organization_id", *org)
                                .order("name")
                                .execute();
    for (const auto& row : rows) plans.push_back(CommissionPlan::fromRow(row));
  } catch (...) {
    base::debugConsole("CommissionService.listPlans: " + failureText(std::current_exception()));
    // Drops the plans read before a bad row, so a caller gets the full list or none of it.
    plans.clear();
  }
  co_return plans;
}

base::Future<std::optional<std::int64_t>> CommissionService::upsertPlan(
    std::optional<std::int64_t> id, std::string name, CommissionBasis basis, double rate,
    bool isActive) {
  const auto org = organization();
  if (!org) co_return std::nullopt;
  base::Json row = {{"organization_id", *org},
                    {"name", trimText(name)},
                    {"basis", CommissionBasisX::wire(basis)},
                    {"rate", rate},
                    {"is_active", isActive},
                    {"updated_at", nowStamp()}};
  // The id is sent only for an existing plan; without it the row goes in as new and its id comes
  // back in the answer.
  if (id) row["id"] = *id;
  const base::Json written =
      co_await SupaLoom::client()->from("commission_plans").upsert(row).select("id").single();
  const auto it = written.find("id");
  if (it == written.end() || !it->is_number_integer()) co_return std::nullopt;
  co_return it->get<std::int64_t>();
}

base::Future<void> CommissionService::deletePlan(std::int64_t id) {
  const auto org = organization();
  if (!org) co_return;
  co_await SupaLoom::client()
      ->from("commission_plans")
      .deleteRows()
      .eq("id", id)
      .eq("organization_id", *org)
      .execute();
}

base::Future<std::vector<CommissionEntry>> CommissionService::listEntries(base::DateTime month) {
  std::vector<CommissionEntry> entries;
  const auto org = organization();
  if (!org) co_return entries;
  try {
    const base::Json rows = co_await SupaLoom::client()
                                ->from("commission_entries")
                                .select("*")
                                .eq("organization_id", *org)
                                .eq("period_month", _monthWire(month))
                                .order("created_at")
                                .order("id")
                                .listAll();
    // Taken once so that every row is read against the same moment.
    const base::DateTime now = base::DateTime::now();
    for (const auto& row : rows) entries.push_back(CommissionEntry::fromRow(row, now));
  } catch (...) {
    base::debugConsole("CommissionService.listEntries: " + failureText(std::current_exception()));
    entries.clear();
  }
  co_return entries;
}

// Copies the plan's rate and the computed amount into the entry, so later edits to the plan do not
// change it. A flat plan records a basis of 0.
base::Future<void> CommissionService::addEntry(std::string userId, CommissionPlan plan,
                                               std::int64_t basisCents, base::DateTime month) {
  const auto org = organization();
  if (!org) co_return;
  const bool flat = plan.basis == CommissionBasis::flatPerJob;
  co_await SupaLoom::client()
      ->from("commission_entries")
      .insert({{"organization_id", *org},
               {"user_id", userId},
               {"plan_id", plan.id},
               {"job_id", nullptr},
               {"invoice_id", nullptr},
               {"basis_cents", flat ? 0 : basisCents},
               {"rate", plan.rate},
               {"amount_cents", CommissionMath::amountCents(plan.basis, basisCents, plan.rate)},
               {"status", "pending"},
               {"period_month", _monthWire(month)},
               {"note", nullptr},
               {"created_by", userOrNull()}})
      .execute();
}

base::Future<void> CommissionService::setStatusForPeriod(base::DateTime month, std::string from,
                                                         std::string to) {
  const auto org = organization();
  if (!org) co_return;
  // One stamp for the whole change, so the review, update and paid times are identical.
  const std::string now = nowStamp();
  base::Json changes = {
      {"status", to}, {"reviewed_by", userOrNull()}, {"reviewed_at", now}, {"updated_at", now}};
  if (to == "paid") changes["paid_at"] = now;
  co_await SupaLoom::client()
      ->from("commission_entries")
      .update(std::move(changes))
      .eq("organization_id", *org)
      .eq("period_month", _monthWire(month))
      .eq("status", from)
      .execute();
}

std::vector<CommissionPayout> CommissionService::payouts(
    const std::vector<CommissionEntry>& entries) {
  std::vector<CommissionPayout> out;
  // Maps a user id to a position in out, not to a pointer, because out may move its elements as it
  // grows. For users b, a, b the positions are 0, 1, 0.
  std::map<std::string, std::size_t> at;
  for (const auto& e : entries) {
    auto [it, added] = at.try_emplace(e.userId, out.size());
    if (added) out.push_back({.userId = e.userId});
    CommissionPayout& p = out[it->second];
    // An entry in any other status still gives its user a row but adds to none of the sums.
    if (e.status == "pending") p.pendingCents += e.amountCents;
    if (e.status == "approved") p.approvedCents += e.amountCents;
    if (e.status == "paid") p.paidCents += e.amountCents;
  }
  // Stable, so users who are owed the same stay in order of first appearance.
  std::stable_sort(out.begin(), out.end(),
                   [](const auto& a, const auto& b) { return a.owedCents() > b.owedCents(); });
  return out;
}

}  // namespace app
