/*
 * Runs the lookup, the address text, the geocoding and the launch as one coroutine, where each
 * step waits for the result of the one before. A null result means success, so the early exits
 * return text, and a standard exception thrown by a step is turned into text too.
 */
#include "app/widgets/job_directions.h"

#include <exception>
#include <vector>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/services/clients/map_directions_launcher.h"
#include "app/services/maps/job_geocoding_service.h"
#include "app/utils/text_format.h"
#include "app/utils/unicode_text.h"

namespace app {

base::Future<std::optional<std::string>> openJobDirections(std::string clientId,
                                                           std::string label) {
  try {
    auto rows = co_await SQLiteManager::instance().getClient(clientId);
    if (rows.empty()) co_return std::string("Client not found");
    const auto& c = rows.front();
    std::string address;
    // Blank parts are skipped before the part is dereferenced and before a separator is added: "12
    // Elm St", "" and "Springfield" give "12 Elm St, Springfield".
    for (const auto& part : {c.street(), c.unit(), c.city(), c.state(), c.zip()}) {
      if (isBlankDisplayValue(part)) continue;
      if (!address.empty()) address += ", ";
      address += trimText(*part);
    }
    if (address.empty()) co_return std::string("No address on file for this client.");
    auto& geocoder = JobGeocodingService::instance();
    const auto at = co_await geocoder.geocodeAddress(address);
    const auto app = co_await MapNavPreferenceService::instance().getPreferred();
    // An address that was not placed still goes on, with both coordinates null.
    co_return co_await geocoder.openDirections(address, app.value_or(MapNavApp::googleMaps), label,
                                               at ? std::optional(at->lat) : std::nullopt,
                                               at ? std::optional(at->lng) : std::nullopt);
  } catch (const std::exception& e) {
    co_return std::string(e.what());
  }
}

}  // namespace app
