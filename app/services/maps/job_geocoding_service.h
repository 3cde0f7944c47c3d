// Addresses to map coordinates through two free public geocoders (Photon, then Nominatim), each
// answer kept in memory and in the local table "local_geocode_cache" so that an address is looked
// up on the network once per device; great-circle distances; and directions handed to a
// navigation app as plain links, never through a paid maps interface.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/models/map_nav_app.h"
#include "base/clock.h"
#include "base/future.h"
#include "platform/sqlite/database.h"

namespace app {

struct GeoPoint {
  double lat = 0;
  double lng = 0;
  bool operator==(const GeoPoint&) const = default;
};

// One stop of a route, in visiting order.
struct RouteStop {
  double lat = 0;
  double lng = 0;
  std::string title;
};

class JobGeocodingService {
 public:
  // Where the requests and links go: the public services unless set otherwise (tests point the
  // geocoders at local servers). A geocoder without an address is not asked. The app's instance
  // takes BALTRUNE_PHOTON_URL, BALTRUNE_NOMINATIM_URL, BALTRUNE_GOOGLE_MAPS_URL,
  // BALTRUNE_APPLE_MAPS_URL, BALTRUNE_WAZE_URL and BALTRUNE_OPENSTREETMAP_URL when set.
  struct Hosts {
    std::string photon = "https://photon.komoot.io";
    std::string nominatim = "https://nominatim.openstreetmap.org";
    std::string googleMaps = "https://www.google.com";
    std::string appleMaps = "https://maps.apple.com";
    std::string waze = "https://waze.com";
    std::string openStreetMap = "https://www.openstreetmap.org";
  };

  static JobGeocodingService& instance();
  JobGeocodingService() = default;
  JobGeocodingService(const JobGeocodingService&) = delete;
  JobGeocodingService& operator=(const JobGeocodingService&) = delete;

  Hosts& hosts() { return hosts_; }

  // None for a blank address or one neither geocoder places; geocoder failures are logged, never
  // raised. A failing local database reaches the caller.
  base::Future<std::optional<GeoPoint>> geocodeAddress(std::string address);

  // What this run found for the address so far, without waiting.
  std::optional<GeoPoint> remembered(const std::string& address) const;

  // Haversine on a 6371 km sphere; not a number for a non-finite input.
  static double distanceKm(double lat1, double lng1, double lat2, double lng2);

  // Geocodes the address when a coordinate is missing, then opens the app's first link that the
  // desktop accepts. None when one opened, else the message for the user.
  base::Future<std::optional<std::string>> openDirections(std::string address, MapNavApp app,
                                                          std::optional<std::string> label = {},
                                                          std::optional<double> latitude = {},
                                                          std::optional<double> longitude = {});
  // Directions to one place in Google Maps.
  base::Future<bool> openInNativeMaps(std::string label, double latitude, double longitude);
  // A driving route through the stops in Google Maps; false for no stops or when it cannot open.
  base::Future<bool> openRouteInNativeMaps(std::vector<RouteStop> stops);

  // The links of an app tried in order; empty when the app needs coordinates it lacks.
  std::vector<std::string> directionLinks(const std::string& address, MapNavApp app,
                                          const std::optional<std::string>& label,
                                          std::optional<double> latitude,
                                          std::optional<double> longitude) const;
  // The Google Maps route link through two or more stops.
  std::string routeLink(const std::vector<RouteStop>& stops) const;

  // The cache key of an address: trimmed, lower case, white space runs as one space.
  static std::string normalizeKey(const std::string& address);

 private:
  base::Future<void> ensureCacheTable();
  // Waits for this request's turn: after every earlier request was sent, and `spacing` after the
  // last one. Requests are queued, so lookups that start together still go out spaced.
  base::Future<void> awaitTurn(base::Duration spacing);
  base::Future<std::optional<GeoPoint>> viaPhoton(std::string address);
  base::Future<std::optional<GeoPoint>> viaNominatim(std::string address);
  base::Future<std::optional<std::string>> launchFirst(std::vector<std::string> links);

  Hosts hosts_;
  std::unordered_map<std::string, GeoPoint> memory_;
  // The database the cache table was made in during this run (the manager may open another).
  std::weak_ptr<sqlite::Database> tableFor_;
  std::optional<std::int64_t> lastSendMicros_;  // monotonic
  base::Future<void> queueTail_;
};

}  // namespace app
