// The stores the company may hold a membership at, what a membership does to a vendor's price,
// and the memberships kept on this device for each organization (never on the backend).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/future.h"
#include "base/json.h"

namespace app {

struct StoreClub {
  std::string id;
  std::string name;
  std::string signInUrl;
  std::vector<std::string> aliases;  // lower case; a vendor name holding one belongs here
};

struct ShopMembership {
  std::string storeId;
  bool member = false;
  double discountPercent = 0;
  bool freeShipping = false;

  base::Json toJson() const;
  static ShopMembership fromJson(const base::Json& json);
  bool operator==(const ShopMembership&) const = default;
};

class StoreMemberships {
 public:
  // The known stores; earlier ones win when a name matches several.
  static const std::vector<StoreClub>& clubs();
  static std::optional<StoreClub> match(const std::string& vendorName);
  // The vendor's store's membership, only when the company is a member there.
  static std::optional<ShopMembership> membershipFor(const std::string& vendorName,
                                                     const std::vector<ShopMembership>& memberships);
  static std::optional<double> memberPrice(std::optional<double> price,
                                           const std::string& vendorName,
                                           const std::vector<ShopMembership>& memberships);
  static bool freeShipping(const std::string& vendorName,
                           const std::vector<ShopMembership>& memberships);
};

class StoreMembershipService {
 public:
  static StoreMembershipService& instance();

  // Never fails: nothing stored or anything unreadable is no memberships.
  base::Future<std::vector<ShopMembership>> load();
  // The preference store's failure reaches the caller.
  base::Future<void> save(std::vector<ShopMembership> memberships);

  // The key of the signed-in organization, or of the device when none is loaded.
  static std::string key();

 private:
  StoreMembershipService() = default;
};

}  // namespace app
