/*
 * Converts the plan_settings row to and from a typed snapshot, and reads and writes it for the
 * current organization. load answers from a one-entry cache when the entry belongs to that
 * organization; otherwise it fetches the settings row and the organization's default hourly rate
 * and merges them through fromRow. save writes what toRow gives plus the key and a timestamp, then
 * replaces the entry. Both note the organization before they first suspend and compare it again
 * before caching, since a switch can happen while a request is in flight.
 */
#include "app/services/plan/plan_settings_service.h"

#include <cmath>
#include <stdexcept>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "base/async.h"
#include "base/time.h"

namespace app {

namespace {

// A missing column and a JSON null both give nullptr, so the readers below have a single "no
// value" case. The pointer refers into row and must not outlive it.
const base::Json* column(const base::Json& row, const char* name) {
  const auto it = row.find(name);
  if (it == row.end() || it->is_null()) return nullptr;
  return &*it;
}

double realOf(const base::Json& row, const char* name, double fallback) {
  const auto* v = column(row, name);
  if (!v) return fallback;
  if (!v->is_number())
    throw std::invalid_argument(std::string("plan_settings.") + name + " is not a number");
  return v->get<double>();
}

int integerOf(const base::Json& row, const char* name, int fallback) {
  // Drops the fraction toward zero: 7.9 gives 7.
  return static_cast<int>(std::trunc(realOf(row, name, fallback)));
}

bool booleanOf(const base::Json& row, const char* name) {
  const auto* v = column(row, name);
  if (!v) return false;
  if (!v->is_boolean())
    throw std::invalid_argument(std::string("plan_settings.") + name + " is not a boolean");
  return v->get<bool>();
}

}  // namespace

PlanSettingsSnapshot PlanSettingsSnapshot::fromRow(const base::Json& row,
                                                   double fallbackHourlyRate) {
  const PlanSettingsSnapshot d;
  PlanSettingsSnapshot s;
  // The row holds a percent: 42 becomes 0.42. The default is scaled up to 35 first, so that the
  // shared division brings it back to 0.35.
  s.defaultWinRate = realOf(row, "default_win_percent", d.defaultWinRate * 100) / 100;
  s.safetyDays = integerOf(row, "safety_days", d.safetyDays);
  s.marginFloorPercent = realOf(row, "margin_floor_percent", d.marginFloorPercent);
  s.otMultiplier = realOf(row, "ot_multiplier", d.otMultiplier);
  s.weeklyCapacityHours = realOf(row, "weekly_capacity_hours", d.weeklyCapacityHours);
  s.crewCount = integerOf(row, "crew_count", d.crewCount);
  // The one fallback that the caller supplies instead of the struct's default.
  s.hourlyRate = realOf(row, "hourly_rate", fallbackHourlyRate);
  s.longLeadDays = integerOf(row, "long_lead_days", d.longLeadDays);
  s.stalePriceDays = integerOf(row, "stale_price_days", d.stalePriceDays);
  s.autoPoEnabled = booleanOf(row, "auto_po_enabled");
  s.autoPoMaxAmount = realOf(row, "auto_po_max_amount", d.autoPoMaxAmount);
  s.autoPoPriceBandPercent = realOf(row, "auto_po_price_band_percent", d.autoPoPriceBandPercent);
  s.bypassConfirmWhenTrusted = booleanOf(row, "bypass_confirm_when_trusted");
  s.quoteQuietMonths = integerOf(row, "quote_quiet_months", d.quoteQuietMonths);
  return s;
}

// Quiet months below 1 are written as 1, while fromRow keeps what it reads: a stored -2 loads as
// -2.
base::Json PlanSettingsSnapshot::toRow() const {
  return {{"default_win_percent", defaultWinRate * 100},
          {"safety_days", safetyDays},
          {"margin_floor_percent", marginFloorPercent},
          {"ot_multiplier", otMultiplier},
          {"weekly_capacity_hours", weeklyCapacityHours},
          {"crew_count", crewCount},
          {"hourly_rate", hourlyRate},
          {"long_lead_days", longLeadDays},
          {"stale_price_days", stalePriceDays},
          {"auto_po_enabled", autoPoEnabled},
          {"auto_po_max_amount", autoPoMaxAmount},
          {"auto_po_price_band_percent", autoPoPriceBandPercent},
          {"bypass_confirm_when_trusted", bypassConfirmWhenTrusted},
          {"quote_quiet_months", quoteQuietMonths < 1 ? 1 : quoteQuietMonths}};
}

PlanSettingsService& PlanSettingsService::instance() {
  // Never deleted, so the listener that captures this stays valid until the process ends.
  static PlanSettingsService* service = new PlanSettingsService();
  return *service;
}

PlanSettingsService::PlanSettingsService() {
  AuthService::instance().addListener([this] { forgetOnOrganizationChange(); });
}

void PlanSettingsService::forgetOnOrganizationChange() {
  // Other notifications leave the entry alone as long as the organization is the same.
  if (cached_ && AuthService::instance().currentOrganizationId() != cached_->organizationId)
    cached_.reset();
}

base::Future<PlanSettingsSnapshot> PlanSettingsService::load() {
  const auto organization = AuthService::instance().currentOrganizationId();
  if (!organization) co_return PlanSettingsSnapshot{};
  if (cached_ && cached_->organizationId == *organization) co_return cached_->snapshot;
  const auto client = SupaLoom::client();
  // The two reads need only the organization: they go out together.
  auto rowRead =
      client->from("plan_settings").select("*").eq("organization_id", *organization).maybeSingle();
  auto orgRead = client->from("organizations")
                     .select("default_hourly_rate")
                     .eq("id", *organization)
                     .limit(1)
                     .list();
  auto [row, orgRows] = co_await base::whenAll(std::move(rowRead), std::move(orgRead));
  const base::Json org = std::move(orgRows);
  // The hourly rate comes from the settings row first, then from the organization's
  // default_hourly_rate, then from the built-in 85.
  double fallbackRate = PlanSettingsSnapshot{}.hourlyRate;
  if (!org.empty() && org[0].contains("default_hourly_rate") &&
      !org[0]["default_hourly_rate"].is_null())
    fallbackRate = org[0]["default_hourly_rate"].get<double>();
  // An organization without a settings row still gets its own hourly rate; the other values are
  // the defaults.
  PlanSettingsSnapshot snapshot;
  snapshot.hourlyRate = fallbackRate;
  if (row) snapshot = PlanSettingsSnapshot::fromRow(*row, fallbackRate);
  // Kept only for the organization it was read for, should the user have switched meanwhile.
  if (AuthService::instance().currentOrganizationId() == organization)
    cached_ = Cached{*organization, snapshot};
  co_return snapshot;
}

base::Future<void> PlanSettingsService::save(PlanSettingsSnapshot snapshot) {
  const auto organization = AuthService::instance().currentOrganizationId();
  if (!organization) co_return;
  base::Json row = snapshot.toRow();
  row["organization_id"] = *organization;
  row["updated_at"] = base::DateTime::nowUtc().toIso8601String();
  // The conflict key is organization_id, so a second save updates the organization's row instead
  // of adding another.
  co_await SupaLoom::client()
      ->from("plan_settings")
      .upsert(std::move(row), "organization_id")
      .execute();
  // After a switch during the write, the row is still stored for the organization that was noted,
  // but the cache is left to the new one.
  if (AuthService::instance().currentOrganizationId() == organization)
    cached_ = Cached{*organization, snapshot};
}

}  // namespace app
