/*
 * Keeps the texts of the navigation apps in one table, which the accessors index by enum value and
 * the id lookup searches through the list of all apps.
 */
#include "app/models/map_nav_app.h"

namespace app {
namespace {

struct AppTexts {
  const char *id, *label, *subtitle;
};

// Rows must stay in the order of `MapNavApp::Value`: googleMaps is 1 and reads the second row. A
// new value needs its row here and its entry in `values()`, or the index runs past the table.
const AppTexts& texts(MapNavApp app) {
  static const AppTexts all[] = {
      {"system", "System default", "Opens your device's default maps app"},
      {"google", "Google Maps", "Driving directions in Google Maps"},
      {"apple", "Apple Maps", "Driving directions in Apple Maps"},
      {"waze", "Waze", "Turn-by-turn in Waze"},
      {"osm", "OpenStreetMap", "Free open maps in the browser"},
      {"organic", "Organic Maps", "Open-source offline maps app"},
  };
  return all[static_cast<int>(MapNavApp::Value(app))];
}

}  // namespace

const char* MapNavApp::id() const {
  return texts(*this).id;
}
const char* MapNavApp::label() const {
  return texts(*this).label;
}
const char* MapNavApp::subtitle() const {
  return texts(*this).subtitle;
}

const std::array<MapNavApp, 6>& MapNavApp::values() {
  static const std::array<MapNavApp, 6> all = {systemDefault, googleMaps,    appleMaps,
                                               waze,          openStreetMap, organicMaps};
  return all;
}

// `id` is a string_view, so `==` compares the characters, not the pointers.
MapNavApp MapNavApp::fromId(std::string_view id) {
  for (MapNavApp app : values())
    if (id == app.id()) return app;
  return systemDefault;
}

}  // namespace app
