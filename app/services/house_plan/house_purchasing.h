// What the purchasing desk shows of house plans and the weekly buy list. House plans and
// material planning are not built yet: their loads answer empty lists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/models/flip_plan.h"
#include "base/future.h"

namespace app {

// One merged line of a weekly buy list.
struct BuyWeekLine {
  std::string label;
  double onHand = 0;
  double quantity = 0;
  std::optional<std::string> unit;
  std::optional<std::int64_t> partId;
  // For the whole quantity.
  std::optional<double> estimatedCost;
  std::vector<std::string> reasons;
  std::vector<std::string> sources;
  bool dueThisWeek = false;

  // The reasons, then the sources, joined by " · ".
  std::string why() const;
};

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
