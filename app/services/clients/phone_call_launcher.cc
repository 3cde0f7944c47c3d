/*
 * Reduces a phone text to what a "tel:" link can carry and hands it to the link opener, turning a
 * missing number or a failed launch into a sentence for the user.
 */
#include "app/services/clients/phone_call_launcher.h"

#include <exception>

#include "base/debug_log.h"
#include "plugins/url_launcher/url_launcher.h"

namespace app {

std::optional<std::string> PhoneCallLauncher::_normalizePhone(
    const std::optional<std::string>& phone) {
  if (!phone) return std::nullopt;
  std::string kept;
  // "+1 (480) 555-0100" becomes "+14805550100"; "n/a" leaves nothing and counts as no number.
  for (char c : *phone)
    if ((c >= '0' && c <= '9') || c == '+') kept += c;
  if (kept.empty()) return std::nullopt;
  return kept;
}

base::Future<std::optional<std::string>> PhoneCallLauncher::dial(std::optional<std::string> phone) {
  const auto number = _normalizePhone(phone);
  if (!number) co_return std::string(kNoPhone);
  try {
    co_await plugins::launchUrl("tel:" + *number);
  } catch (const std::exception& e) {
    base::debugConsole(std::string("PhoneCallLauncher.dial: ") + e.what());
    co_return std::string(kCouldNotOpen);
  }
  co_return std::nullopt;
}

}  // namespace app
