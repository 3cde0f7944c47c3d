#include "app/services/house_plan/house_purchasing.h"

#include <stdexcept>

namespace app {

std::string BuyWeekLine::why() const {
  std::string out;
  const auto add = [&out](const std::vector<std::string>& parts) {
    for (const auto& part : parts) {
      if (!out.empty()) out += " · ";
      out += part;
    }
  };
  add(reasons);
  add(sources);
  return out;
}

HousePurchasingService& HousePurchasingService::instance() {
  static HousePurchasingService service;
  return service;
}

base::Future<std::vector<HousePurchaseDemandLine>> HousePurchasingService::openDemand() {
  return base::Future<std::vector<HousePurchaseDemandLine>>::ready({});
}

base::Future<HousePurchaseSendResult> HousePurchasingService::sendHouseBuyList(std::string) {
  throw std::runtime_error(kHousePlansNotAvailable);
  co_return HousePurchaseSendResult{};
}

MakeBuyWeekService& MakeBuyWeekService::instance() {
  static MakeBuyWeekService service;
  return service;
}

base::Future<std::vector<BuyWeekLine>> MakeBuyWeekService::load() {
  return base::Future<std::vector<BuyWeekLine>>::ready({});
}

}  // namespace app
