/*
 * Maps each trade to the text shown for it, through a switch with one case per enumerator.
 */
#include "app/models/trade_type.h"

namespace app {

std::string_view tradeTypeLabel(TradeType trade) {
  // There is no default case, so compilers that check enum switches can report a newly added trade
  // without a label.
  switch (trade) {
    case TradeType::auto_: return "Auto / Mechanic";
    case TradeType::hvac: return "HVAC";
    case TradeType::plumbing: return "Plumbing";
    case TradeType::electrical: return "Electrical";
    case TradeType::roofing: return "Roofing";
    case TradeType::cleaning: return "Cleaning";
    case TradeType::lawnCare: return "Lawn Care / Landscaping";
    case TradeType::dogWalking: return "Dog Walking / Pet Care";
    case TradeType::petCare: return "Pet Care";
    case TradeType::painting: return "Painting";
    case TradeType::general: return "General (any trade)";
    case TradeType::custom: return "Custom / Start blank";
  }
  // Reached only by a value outside the enumerators.
  return "";
}

}  // namespace app
