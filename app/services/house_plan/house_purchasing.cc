/*
 * Turns unbought house items into work for purchasing in two separate ways. The sending path
 * groups one house's open lines by store and writes a purchase request per group through a
 * database call, then reports the totals. The weekly path reads the organization's unbought items,
 * drops those already on a request and merges the rest by title. Both depend on the signed-in
 * organization, but sending throws without one while the weekly load returns an empty week.
 */
#include "app/services/house_plan/house_purchasing.h"

#include <stdexcept>
#include <unordered_map>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/house_plan/house_plan_service.h"
#include "app/services/identity/auth_service.h"
#include "app/utils/unicode_text.h"
#include "base/debug_log.h"

namespace app {

namespace {

// A stated estimate wins over price times quantity. With no estimate, a price of 4 and quantity 3
// give 12; with neither figure the cost is 0.
double lineCost(const HouseBuyItem& item) {
  if (item.estimatedCost) return *item.estimatedCost;
  return item.unitPrice.value_or(0) * item.quantity;
}

// Prefers the stated price, the reverse of lineCost, and otherwise divides the estimate: 10 over
// quantity 4 gives 2.5. A quantity of zero or less yields 0 instead of a division.
double unitPriceOf(const HouseBuyItem& item) {
  if (item.unitPrice) return *item.unitPrice;
  if (item.estimatedCost) return item.quantity > 0 ? *item.estimatedCost / item.quantity : 0;
  return 0;
}

std::string describe(const HousePurchaseDemandLine& line) {
  std::string out = trimText(line.item.title) + " \u00b7 " + line.houseName;
  const std::string phase = line.phaseTitle ? trimText(*line.phaseTitle) : "";
  if (!phase.empty()) out += " / " + phase;
  return out;
}

// An absent optional becomes JSON null, so its key stays in the payload.
base::Json orNull(const auto& value) {
  return value ? base::Json(*value) : base::Json();
}

struct StoreGroup {
  std::string key;
  // Points into the demand vector, which must outlive the groups and stay unresized.
  std::vector<const HousePurchaseDemandLine*> lines;
};

}  // namespace

HousePurchasingService& HousePurchasingService::instance() {
  static HousePurchasingService service;
  return service;
}

base::Future<std::vector<HousePurchaseDemandLine>> HousePurchasingService::openDemand() {
  co_return co_await HousePlanService::instance().listOpenPurchaseDemand();
}

base::Future<HousePurchaseSendResult> HousePurchasingService::sendHouseBuyList(
    std::string houseId) {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org || org->empty())
    throw std::runtime_error("Sign in with an organization to send purchases.");
  const auto demand = co_await HousePlanService::instance().readOpenPurchaseDemand(houseId);
  if (demand.empty())
    co_return HousePurchaseSendResult{
        "Nothing to send \u2014 every line is bought or already ordered."};

  // The vector keeps stores in first-seen order. The map holds indexes because growth of the
  // vector can move its groups.
  std::vector<StoreGroup> groups;
  std::unordered_map<std::string, std::size_t> byKey;
  for (const auto& line : demand) {
    // Missing and blank stores share the empty key. Only outer spaces are ignored, so "Depot" and
    // "depot" become two groups.
    const std::string key = line.item.store ? trimText(*line.item.store) : "";
    // The size taken before the push is the index the new group will get; a known store keeps its
    // earlier index.
    const auto [it, fresh] = byKey.try_emplace(key, groups.size());
    if (fresh) groups.push_back({key, {}});
    groups[it->second].lines.push_back(&line);
  }

  int requests = 0;
  int materials = 0;
  for (const auto& group : groups) {
    std::string title = "House buy list \u00b7 " + group.lines.front()->houseName;
    if (!group.key.empty()) title += " \u00b7 " + group.key;
    base::Json lines = base::Json::array();
    for (const auto* line : group.lines) {
      const HouseBuyItem& item = line->item;
      lines.push_back({{"buy_item_id", item.id},
                       {"part_id", orNull(item.partId)},
                       {"description", describe(*line)},
                       {"quantity", item.quantity},
                       {"unit_price", unitPriceOf(item)},
                       {"unit", orNull(item.unit)},
                       {"line_cost", lineCost(item)}});
    }
    // Request, lines and marking in one transaction; items another send took are left out.
    base::Json written;
    // A failed group is logged and skipped, so the remaining stores are still tried.
    try {
      written = co_await SupaLoom::client()->rpc(
          "send_house_buy_group", base::Json{{"p_organization_id", *org},
                                             {"p_house_id", houseId},
                                             {"p_title", title},
                                             {"p_lines", std::move(lines)}});
    } catch (const std::exception& e) {
      base::debugConsole(std::string("HousePurchasingService._insertRequest: ") + e.what());
      continue;
    }
    if (!written.is_object() || !written.contains("id")) continue;
    ++requests;
    // Counts what the reply reports, which can be fewer than the group's lines.
    materials += written.value("lines", 0);
  }
  // Reached only when no group succeeded; after a partial success the message counts just the
  // requests made.
  if (requests == 0) throw std::runtime_error("Could not create a purchase request.");
  co_return HousePurchaseSendResult{"Sent " + std::to_string(materials) + " material" +
                                    (materials == 1 ? "" : "s") + " to purchasing as " +
                                    std::to_string(requests) + " purchase request" +
                                    (requests == 1 ? "" : "s") + "."};
}

PlanBuyWeekService& PlanBuyWeekService::instance() {
  static PlanBuyWeekService service;
  return service;
}

base::Future<HouseBuyWeek> PlanBuyWeekService::load() {
  HouseBuyWeek week;
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org || org->empty()) co_return week;
  std::unordered_map<std::string, std::string> names;
  for (const auto& house : co_await HousePlanService::instance().listHouses())
    names.emplace(house.id, house.name);
  auto query = SupaLoom::client()->from("house_buy_items");
  // The id breaks ties between equal titles, keeping their order repeatable.
  query.select("*").eq("organization_id", *org).eq("is_bought", false).order("title").order(
      "id", /*ascending=*/true);
  std::vector<BuyNeed> needs;
  for (const auto& row : (co_await query.listAll()).toJson()) {
    HouseBuyItem item = HouseBuyItem::fromMap(row);
    const std::string title = trimText(item.title);
    // An item already on a purchase request is being ordered; the run must not order it again.
    if (title.empty() || item.purchaseRequestId) continue;
    const auto name = names.find(item.houseId);
    // The item is moved from here on, so the title and house lookup must come first.
    HouseBuyWeekItem entry{std::move(item), name != names.end() ? name->second : "House"};
    BuyNeed need;
    // Lowercase makes "Nails" and "nails" share a key, while the label keeps its spelling.
    need.key = toLowerText(title);
    need.label = title;
    need.quantity = entry.item.quantity;
    need.unit = entry.item.unit;
    need.source = entry.houseName;
    need.estimatedCost = entry.item.estimatedCost;
    needs.push_back(std::move(need));
    week.items.push_back(std::move(entry));
  }
  week.lines = BuyWeekEngine::merge(needs);
  co_return week;
}

// Matches with the same trimming and lowercasing as load, so items it leaves out, such as those on
// a request, stay unmarked. A blank title matches nothing.
base::Future<void> PlanBuyWeekService::markTitleBought(std::string title) {
  const auto week = co_await load();
  const std::string key = toLowerText(trimText(title));
  for (const auto& entry : week.items)
    if (toLowerText(trimText(entry.item.title)) == key)
      co_await HousePlanService::instance().setBuyItemBought(entry.item.id, true);
}

}  // namespace app
