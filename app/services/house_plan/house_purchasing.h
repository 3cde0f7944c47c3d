// What the purchasing desk shows of house plans and the weekly buy list. House plans and
// material planning are not built yet: their loads answer empty lists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/models/two_product_ops.h"
#include "base/future.h"

namespace app {

struct HousePurchaseDemandLine {
  HouseBuyItem item;
  std::string houseId;
  std::string houseName;
  std::optional<std::string> phaseTitle;
};

struct HousePurchaseSendResult {
  std::string message;
};

class HousePurchasingService {
 public:
  static HousePurchasingService& instance();

  // The open house buy items; none while house plans are not built.
  base::Future<std::vector<HousePurchaseDemandLine>> openDemand();
  // Fails with kHousePlansNotAvailable while house plans are not built.
  base::Future<HousePurchaseSendResult> sendHouseBuyList(std::string houseId);
};

inline constexpr const char* kHousePlansNotAvailable = "House plans are not available yet.";

class MakeBuyWeekService {
 public:
  static MakeBuyWeekService& instance();

  // The parts to buy this week; none while material planning is not built.
  base::Future<std::vector<BuyWeekLine>> load();
};

class HousePlanScreen {
 public:
  static std::string pathFor(const std::string& houseId) { return "/plan/house/" + houseId; }
};

}  // namespace app
