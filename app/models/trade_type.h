// The trades that have pricebook starter lists, in the order every trade menu lists them.
#pragma once

#include <array>
#include <string_view>

namespace app {

// `auto_`: the mechanic trade (auto is a keyword).
enum class TradeType {
  auto_,
  hvac,
  plumbing,
  electrical,
  roofing,
  cleaning,
  lawnCare,
  dogWalking,
  petCare,
  painting,
  general,
  custom,
};

inline constexpr std::array<TradeType, 12> kTradeTypes = {
    TradeType::auto_,      TradeType::hvac,    TradeType::plumbing, TradeType::electrical,
    TradeType::roofing,    TradeType::cleaning, TradeType::lawnCare, TradeType::dogWalking,
    TradeType::petCare,    TradeType::painting, TradeType::general,  TradeType::custom,
};

// "Auto / Mechanic", "HVAC", … "Custom / Start blank".
std::string_view tradeTypeLabel(TradeType trade);

}  // namespace app
