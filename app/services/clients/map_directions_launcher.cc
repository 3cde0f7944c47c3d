#include "app/services/clients/map_directions_launcher.h"

#include <charconv>
#include <exception>
#include <utility>

#include "app/utils/text_format.h"
#include "base/debug_log.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "platform/http/http_client.h"
#include "platform/prefs/preferences.h"
#include "plugins/url_launcher/url_launcher.h"

namespace app {
namespace {

// The shortest text that reads back as the same number; a whole number keeps ".0".
std::string shortest(double d) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
  std::string text(buf, ec == std::errc() ? end : buf);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

void snack(ui::BuildContext& context, const std::string& text) {
  base::unawaited(ui::ScaffoldMessenger::of(context).showSnackBar(
      ui::SnackBar({.content = ui::Text(text)})));
}

}  // namespace

std::vector<std::string> MapDirectionsLauncher::directionLinks(
    const std::string& appId, const std::string& address, const std::optional<std::string>& label,
    std::optional<double> latitude, std::optional<double> longitude) {
  const std::string addr = http::encodeComponent(trimmedText(address));
  const bool pin = latitude && longitude;
  const std::string coords = pin ? shortest(*latitude) + "," + shortest(*longitude) : "";
  const std::string google = "https://www.google.com/maps/dir/?api=1&destination=";
  if (appId == "google")
    return {google + (pin ? coords : addr) + "&travelmode=driving"};
  if (appId == "apple") return {"https://maps.apple.com/?daddr=" + (pin ? coords : addr) + "&dirflg=d"};
  if (appId == "waze") {
    if (!pin) return {"https://waze.com/ul?q=" + addr + "&navigate=yes"};
    return {"waze://?ll=" + coords + "&navigate=yes",
            "https://waze.com/ul?ll=" + coords + "&navigate=yes"};
  }
  if (!pin) return {};
  if (appId == "osm") {
    const std::string lat = shortest(*latitude), lng = shortest(*longitude);
    return {"https://www.openstreetmap.org/directions?to=" + coords,
            "https://www.openstreetmap.org/?mlat=" + lat + "&mlon=" + lng + "#map=16/" + lat + "/" +
                lng};
  }
  if (appId == "organic") {
    std::vector<std::string> links = {"om://route?saddr=&daddr=" + coords + "&type=vehicle"};
    const std::string name = trimmedText(label.value_or(""));
    if (!name.empty())
      links.push_back("om://map?v=1&ll=" + coords + "&n=" + http::encodeComponent(name));
    return links;
  }
  return {google + coords + "&travelmode=driving"};
}

base::Future<void> MapDirectionsLauncher::openOrPick(std::string address, ui::BuildContext& context,
                                                     std::optional<std::string> label,
                                                     MapDirectionsOptions options) {
  std::optional<std::string> appId;
  if (!options.alwaysPick) {
    auto prefs = co_await prefs::Preferences::getInstance();
    appId = prefs->getString(kPreferredMapNavAppKey);
  }
  if (!appId) {
    snack(context, kMapAppPickerNotAvailableYet);
    co_return;
  }
  const std::string trimmed = trimmedText(address);
  std::optional<std::string> message;
  if (trimmed.empty()) {
    message = "No address on file.";
  } else {
    const auto links =
        directionLinks(*appId, trimmed, label, options.latitude, options.longitude);
    if (links.empty()) {
      message = "Could not locate address: " + trimmed;
    } else {
      message = "Could not open maps app. Install Google Maps, Waze, or Apple Maps.";
      for (const auto& link : links) {
        try {
          co_await plugins::launchUrl(link);
          message.reset();
          break;
        } catch (const std::exception& e) {
          base::debugConsole("JobGeocodingService._launchUris " + link + ": " + e.what());
        }
      }
    }
  }
  if (message) snack(context, *message);
}

}  // namespace app
