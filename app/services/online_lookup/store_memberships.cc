/*
 * Recognises a vendor name as one of a fixed set of stores, applies a membership there to price
 * and shipping, and keeps the memberships in preferences. A free-text name is first matched to a
 * store, whose id then selects the membership that the price and shipping answers read. The list
 * is stored as JSON text under a key that carries the current organization's id, so organizations
 * do not share one. Loading turns a failure into an empty list, while saving catches nothing.
 */
#include "app/services/online_lookup/store_memberships.h"

#include <algorithm>
#include <cctype>

#include "app/services/identity/auth_service.h"
#include "app/utils/unicode_text.h"
#include "platform/prefs/preferences.h"

namespace app {
namespace {

std::string vendorKey(const std::string& text) {
  std::string out = trimText(text);
  // The character goes through unsigned char because tolower is undefined for negative values.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

base::Json ShopMembership::toJson() const {
  return base::Json{{"store_id", storeId},
                    {"member", member},
                    {"discount_percent", discountPercent},
                    {"free_shipping", freeShipping}};
}

// Missing or mistyped fields keep their defaults, and a flag is set only by a JSON true, not by 1
// or "true". The discount's range is not checked here but in memberPrice.
ShopMembership ShopMembership::fromJson(const base::Json& json) {
  ShopMembership m;
  if (!json.is_object()) return m;
  if (const auto it = json.find("store_id"); it != json.end() && it->is_string())
    m.storeId = it->get<std::string>();
  const auto isTrue = [&](const char* key) {
    const auto it = json.find(key);
    return it != json.end() && it->is_boolean() && it->get<bool>();
  };
  m.member = isTrue("member");
  m.freeShipping = isTrue("free_shipping");
  if (const auto it = json.find("discount_percent"); it != json.end() && it->is_number())
    m.discountPercent = it->get<double>();
  return m;
}

const std::vector<StoreClub>& StoreMemberships::clubs() {
  static const std::vector<StoreClub> known = {
      {"costco", "Costco", "https://www.costco.com/LogonForm", {"costco"}},
      {"sams", "Sam's Club", "https://www.samsclub.com/login", {"sam's", "sams club", "samsclub"}},
      {"amazon", "Amazon", "https://www.amazon.com/ap/signin", {"amazon"}},
      {"walmart", "Walmart", "https://www.walmart.com/account/login", {"walmart", "wal-mart"}},
      {"homedepot", "Home Depot", "https://www.homedepot.com/auth/view/signin",
       {"home depot", "homedepot"}},
      {"lowes", "Lowe's", "https://www.lowes.com/u/login", {"lowe's", "lowes"}},
  };
  return known;
}

// The first store with an alias anywhere in the name wins, so " Amazon Marketplace" gives amazon.
// Aliases must be lower case, because the name is lowered before the search.
std::optional<StoreClub> StoreMemberships::match(const std::string& vendorName) {
  const std::string name = vendorKey(vendorName);
  if (name.empty()) return std::nullopt;
  for (const auto& club : clubs())
    for (const auto& alias : club.aliases)
      if (name.find(alias) != std::string::npos) return club;
  return std::nullopt;
}

std::optional<ShopMembership> StoreMemberships::membershipFor(
    const std::string& vendorName, const std::vector<ShopMembership>& memberships) {
  const auto club = match(vendorName);
  if (!club) return std::nullopt;
  // An entry with member off is passed over, and a later one for the same store can still match.
  for (const auto& m : memberships)
    if (m.storeId == club->id && m.member) return m;
  return std::nullopt;
}

std::optional<double> StoreMemberships::memberPrice(
    std::optional<double> price, const std::string& vendorName,
    const std::vector<ShopMembership>& memberships) {
  if (!price) return std::nullopt;
  const auto m = membershipFor(vendorName, memberships);
  // A discount outside 0 to 100, either end included, leaves the price as it is. With 10 percent,
  // 20 becomes 20 * (1 - 0.1) = 18.
  if (!m || !(m->discountPercent > 0 && m->discountPercent < 100)) return price;
  return std::max(0.0, *price * (1 - m->discountPercent / 100));
}

bool StoreMemberships::freeShipping(const std::string& vendorName,
                                    const std::vector<ShopMembership>& memberships) {
  const auto m = membershipFor(vendorName, memberships);
  return m && m->freeShipping;
}

StoreMembershipService& StoreMembershipService::instance() {
  static StoreMembershipService service;
  return service;
}

std::string StoreMembershipService::key() {
  const auto org = AuthService::instance().currentOrganizationId();
  // No organization, or an empty id, falls back to "store_memberships_device".
  return "store_memberships_" + (org && !org->empty() ? *org : std::string("device"));
}

base::Future<std::vector<ShopMembership>> StoreMembershipService::load() {
  std::vector<ShopMembership> out;
  try {
    // Taken before the first wait, so a change of organization meanwhile does not redirect the
    // read.
    const std::string k = key();
    auto store = co_await prefs::Preferences::getInstance();
    const auto stored = store->getString(k);
    if (!stored || stored->empty()) co_return out;
    const auto decoded = base::json::tryParse(*stored);
    if (!decoded || !decoded->is_array()) co_return out;
    for (const auto& element : *decoded)
      if (element.is_object()) out.push_back(ShopMembership::fromJson(element));
  } catch (...) {
    // Drops entries read before the failure, so the caller never gets a partial list.
    out.clear();
  }
  co_return out;
}

base::Future<void> StoreMembershipService::save(std::vector<ShopMembership> memberships) {
  base::Json list = base::Json::array();
  for (const auto& m : memberships) list.push_back(m.toJson());
  const std::string k = key();
  auto store = co_await prefs::Preferences::getInstance();
  co_await store->setString(k, list.dump());
}

}  // namespace app
