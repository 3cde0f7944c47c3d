#include "app/services/house_plan/house_purchasing.h"

#include <stdexcept>

namespace app {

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
