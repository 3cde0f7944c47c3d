/*
 * Translates tiers to keys, names and sort bands, writes and reads the marker in the notes, and
 * turns tiered lines into one ordinary estimate save. Creation flattens the tiers into a single
 * list whose lines carry their tier key, adds the encoded notes and the good tier's total, and
 * hands everything to EstimateService in one call. Listeners are notified only once that save has
 * succeeded. The band arithmetic depends on the declared order of the enum.
 */
#include "app/services/estimates/tiered_estimate_service.h"

#include <cstdio>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/services/estimates/estimate_service.h"
#include "app/services/identity/auth_service.h"
#include "app/services/invoices/finance_refresh_bus.h"

namespace app {

std::string_view tierKey(EstimateTier tier) {
  switch (tier) {
    case EstimateTier::good: return "good";
    case EstimateTier::better: return "better";
    case EstimateTier::best: return "best";
  }
  // Reached only by a value outside the enum, which is treated as good.
  return "good";
}

std::string_view defaultTierName(EstimateTier tier) {
  switch (tier) {
    case EstimateTier::good: return "Good";
    case EstimateTier::better: return "Better";
    case EstimateTier::best: return "Best";
  }
  return "Good";
}

// Uses the enum's position: better is 1, so its band starts at 1 × 100.
int tierBand(EstimateTier tier) { return static_cast<int>(tier) * kTierBandSize; }

std::optional<EstimateTier> tierFromKey(std::string_view key) {
  for (EstimateTier tier : kEstimateTiers)
    if (tierKey(tier) == key) return tier;
  return std::nullopt;
}

// Tested from the highest band down, with open ends: 199 is better, 350 is still best, and a
// negative order is good.
EstimateTier tierOfSortOrder(std::optional<std::int64_t> sortOrder) {
  const std::int64_t order = sortOrder.value_or(0);
  if (order >= tierBand(EstimateTier::best)) return EstimateTier::best;
  if (order >= tierBand(EstimateTier::better)) return EstimateTier::better;
  return EstimateTier::good;
}

Money TierItems::total() const {
  Money sum;
  for (const auto& line : lines) sum += line.amount();
  return sum;
}

std::string TierMeta::encode() const {
  // Insertion order is the marker's order; names are read by key, so a name the map lacks is
  // written as its default.
  nlohmann::ordered_json tiers = nlohmann::ordered_json::object();
  for (EstimateTier tier : kEstimateTiers) {
    const std::string key(tierKey(tier));
    auto it = names.find(key);
    tiers[key] = it != names.end() ? it->second : std::string(defaultTierName(tier));
  }
  nlohmann::ordered_json marker = nlohmann::ordered_json::object();
  marker["names"] = std::move(tiers);
  marker["selected"] = selected.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(selected);
  std::string out = kTierMarker;
  // An indent of -1 keeps the object on one line, and line feeds inside names are escaped, so the
  // first raw line feed always ends the marker. Invalid UTF-8 is replaced instead of making dump
  // throw.
  out += marker.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  if (!notes.empty()) {
    out += '\n';
    out += notes;
  }
  return out;
}

bool TierMeta::isTiered(std::string_view notes) { return notes.starts_with(kTierMarker); }

std::string TierMeta::customerNotes(std::string_view notes) {
  if (!isTiered(notes)) return std::string(notes);
  const auto feed = notes.find('\n');
  // A marker without a line feed has no customer notes behind it.
  if (feed == std::string_view::npos) return {};
  return std::string(notes.substr(feed + 1));
}

TieredEstimateService& TieredEstimateService::instance() {
  // Never deleted, so it stays usable while other statics are destroyed at exit.
  static auto* service = new TieredEstimateService();
  return *service;
}

// The arguments are taken by value because this is a coroutine: it can suspend and must not depend
// on the caller's objects.
base::Future<std::int64_t> TieredEstimateService::createTieredEstimate(
    std::int64_t clientId, std::optional<std::int64_t> jobId, std::optional<std::string> notes,
    std::map<std::string, std::string> names, std::map<EstimateTier, TierItems> lines,
    std::optional<base::DateTime> validUntil) {
  std::vector<DocumentLineInput> items;
  // The map is ordered by the enum, so lines are collected good, better, best. A full tier is
  // refused before the first await and before any save.
  for (auto& [tier, tierItems] : lines) {
    if (tierItems.lines.size() > static_cast<std::size_t>(kTierBandSize))
      throw EstimateRefusal(kTierFull);
    for (auto& line : tierItems.lines) {
      DocumentLineInput item;
      item.description = line.description;
      item.quantity = line.quantity;
      item.unitPrice = line.unitPrice;
      item.partId = line.partId;
      item.tierKey = std::string(tierKey(tier));
      items.push_back(std::move(item));
    }
  }

  auto& auth = AuthService::instance();
  // Must come before the organization id is read, or the row could be built without one.
  if (!auth.currentOrganizationId()) co_await auth.refreshOrganizationContext();
  const auto organizationId = auth.currentOrganizationId();
  const auto& user = auth.currentUser();

  // find, unlike operator[], adds no empty good tier when there is none.
  const auto good = lines.find(EstimateTier::good);
  const Money amount = good != lines.end() ? good->second.total() : Money();
  const TierMeta meta{.names = std::move(names), .selected = {}, .notes = notes.value_or("")};

  base::Json validText;
  // Without a date validText stays a JSON null. With one, the local calendar day is written.
  if (validUntil) {
    const base::DateTime local = validUntil->toLocal();
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", local.year(), local.month(), local.day());
    validText = std::string(buf);
  }
  base::Json estimate{
      {"client_id", clientId},
      {"amount", amount.toJson()},
      {"notes", meta.encode()},
      {"valid_until", std::move(validText)},
      {"user_id", user ? base::Json(user->id) : base::Json()},
      {"organization_id", organizationId ? base::Json(*organizationId) : base::Json()},
  };
  // Without a job the key is left out altogether rather than sent as null.
  if (jobId) estimate["job_id"] = *jobId;

  const EstimatesRow saved =
      co_await EstimateService::instance().save(std::nullopt, std::move(estimate), items);
  // A failed save throws at the await above, so listeners never hear of an estimate that was not
  // stored.
  FinanceRefreshBus::instance().notifyListeners();
  co_return saved.id();
}

}  // namespace app
