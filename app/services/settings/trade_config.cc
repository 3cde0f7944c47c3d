#include "app/services/settings/trade_config.h"

#include <stdexcept>

namespace app {

std::vector<std::string> TradeConfig::sortedKeys() { throw std::logic_error("not built yet"); }
std::string TradeConfig::labelFor(const std::string&) { throw std::logic_error("not built yet"); }
const std::vector<std::string>& TradeConfig::picksFor(const std::string&) {
  throw std::logic_error("not built yet");
}
const std::vector<std::string>& TradeConfig::taskChipsFor(const std::string&) {
  throw std::logic_error("not built yet");
}
std::vector<std::string> TradeConfig::tasksForJobPick(const std::string&, const std::string&) {
  throw std::logic_error("not built yet");
}
std::optional<std::string> TradeConfig::inferTradeFromTitle(const std::optional<std::string>&) {
  throw std::logic_error("not built yet");
}

}  // namespace app
