// House buy lists handed to purchasing, one request per store, and the houses' weekly buy list
// the purchasing desk shows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/models/two_product_ops.h"
#include "base/future.h"

namespace app {

struct HousePurchaseSendResult {
  std::string message;
};

class HousePurchasingService {
 public:
  static HousePurchasingService& instance();

  // The open buy items of every house; empty on a failed read.
  base::Future<std::vector<HousePurchaseDemandLine>> openDemand();
  // One purchase request per store of the house's open lines. A failed read of the open lines
  // is passed on, not taken for nothing to send.
  base::Future<HousePurchaseSendResult> sendHouseBuyList(std::string houseId);
};

struct HouseBuyWeekItem {
  HouseBuyItem item;
  std::string houseName;
};

struct HouseBuyWeek {
  std::vector<HouseBuyWeekItem> items;
  std::vector<BuyWeekLine> lines;
};

// The organization's unbought house items merged into one buy week by title.
class PlanBuyWeekService {
 public:
  static PlanBuyWeekService& instance();

  base::Future<HouseBuyWeek> load();
  // Marks bought every house item merged into the line of that title.
  base::Future<void> markTitleBought(std::string title);
};

}  // namespace app
