#include "app/services/house_plan/house_purchasing.h"

#include <cmath>
#include <stdexcept>

#include "app/utils/money.h"
#include "app/utils/real_text.h"
#include "app/utils/unicode_text.h"

namespace app {
namespace {

std::string trimmed(const std::optional<std::string>& text) {
  return text ? trimText(*text) : "";
}

}  // namespace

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

std::string housePlanMoney(double amount) {
  const bool negative = amount < 0;
  const double magnitude = std::fabs(amount);
  std::string digits;
  if (magnitude == std::round(magnitude)) {
    digits = Money::fromDouble(magnitude).toString(0);
  } else {
    // Halfway between two cents goes up.
    digits = Money::fromCents(static_cast<std::int64_t>(std::floor(magnitude * 100 + 0.5)))
                 .toString(2);
  }
  return std::string(negative ? "-" : "") + "$" + digits;
}

std::string HouseBuyItem::displayLine() const {
  std::string text = editableNumberText(quantity);
  const std::string u = trimmed(unit);
  if (!u.empty()) text += " " + u;
  text += " " + title;
  const std::string s = trimmed(store);
  if (!s.empty()) text += " (" + s + ")";
  const std::optional<double> cost = isBought && actualCost ? actualCost : estimatedCost;
  if (cost) text += " · " + housePlanMoney(*cost);
  return trimmed(text);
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
