#include "app/services/clients/pin_drop.h"

namespace app {

std::string PinDrop::coordinateText() const {
  return "";
}
std::optional<PinDrop> PinDrop::parse(const std::string&) {
  return std::nullopt;
}
bool PinDrop::looksLikeShare(const std::string&) {
  return false;
}
bool PinDrop::needsResolve(const std::string&) {
  return false;
}
base::Future<std::optional<PinDrop>> PinDrop::resolve(std::string text) {
  co_return parse(text);
}

}  // namespace app
