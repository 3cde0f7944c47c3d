/*
 * Turns addresses into coordinates and opens them as directions or routes in a maps app. A lookup
 * goes from the in-memory map to a SQLite table, then to Photon and last to Nominatim, and a point
 * found further down is stored in the nearer places. Requests to both geocoders share one queue
 * that spaces them out. Opening directions first tries to obtain a point, then builds candidate
 * links for the chosen app and launches them in turn until one is accepted. Geocoder failures are
 * logged and become an empty result, while database errors reach the caller.
 */
#include "app/services/maps/job_geocoding_service.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <exception>
#include <numbers>
#include <utility>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/config/app_config.h"
#include "app/utils/text_format.h"
#include "base/async.h"
#include "base/debug_log.h"
#include "base/json.h"
#include "base/time.h"
#include "platform/http/http_client.h"
#include "plugins/url_launcher/url_launcher.h"

namespace app {
namespace {

// Least time between the start of a request and the one sent before it, whichever geocoder that
// went to. Nominatim's public server allows at most one request a second, hence the longer gap.
constexpr auto kPhotonSpacing = std::chrono::milliseconds(400);
constexpr auto kNominatimSpacing = std::chrono::milliseconds(1100);
constexpr auto kGeocoderLimit = std::chrono::seconds(12);
// Nominatim's usage policy asks clients to identify themselves, so this goes out with each request
// to it.
constexpr const char* kNominatimAgent = "BaltruneOskendel/1.0 (field-service; map-planning)";
constexpr const char* kOpenFailed =
    "Could not open maps app. Install Google Maps, Waze, or Apple Maps.";

// The shortest text that reads back as the same number; a whole number keeps ".0".
std::string shortest(double d) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
  std::string text(buf, ec == std::errc() ? end : buf);
  // The letters catch exponents, nan and inf, which must not get a suffix: 45 becomes 45.0, while
  // 52.5 and 1e+20 stay as they are.
  if (text.find_first_of(".en") == std::string::npos) text += ".0";
  return text;
}

// Latitude comes first, as the map links expect. The digits do not depend on the locale, so the
// comma can only be the separator: 45 and -93.25 give 45.0,-93.25.
std::string coords(double lat, double lng) {
  return shortest(lat) + "," + shortest(lng);
}

// A decimal number spelled by the whole (trimmed) text.
std::optional<double> parseDecimal(const std::string& text) {
  const std::string t = trimmedText(text);
  if (t.empty()) return std::nullopt;
  double value = 0;
  // from_chars takes a minus sign but rejects a plus, so a leading plus is stepped over.
  const char* begin = t.data() + (t[0] == '+' ? 1 : 0);
  auto [end, ec] = std::from_chars(begin, t.data() + t.size(), value);
  // Stopping short of the end means trailing text, so 45.5N is refused instead of being read as
  // 45.5.
  if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return value;
}

std::string textOf(const base::Json& value) {
  return value.is_string() ? value.get<std::string>() : value.dump();
}

std::shared_ptr<http::HttpClient> geocoderClient() {
  static auto client = std::make_shared<http::HttpClient>();
  return client;
}

}  // namespace

JobGeocodingService& JobGeocodingService::instance() {
  // Built on first use and never deleted, so it stays valid while other statics are destroyed at
  // exit.
  static auto* service = [] {
    auto* s = new JobGeocodingService();
    auto& h = s->hosts();
    h.photon = AppConfig::serviceAddress("BALTRUNE_PHOTON_URL", h.photon.c_str());
    h.nominatim = AppConfig::serviceAddress("BALTRUNE_NOMINATIM_URL", h.nominatim.c_str());
    h.googleMaps = AppConfig::serviceAddress("BALTRUNE_GOOGLE_MAPS_URL", h.googleMaps.c_str());
    h.appleMaps = AppConfig::serviceAddress("BALTRUNE_APPLE_MAPS_URL", h.appleMaps.c_str());
    h.waze = AppConfig::serviceAddress("BALTRUNE_WAZE_URL", h.waze.c_str());
    h.openStreetMap =
        AppConfig::serviceAddress("BALTRUNE_OPENSTREETMAP_URL", h.openStreetMap.c_str());
    return s;
  }();
  return *service;
}

// Makes the key for both the memory map and the table, so spellings that differ in case or spacing
// share one entry: "  12  Main\tSt " becomes "12 main st". A change to these rules orphans the
// rows already stored.
std::string JobGeocodingService::normalizeKey(const std::string& address) {
  auto space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  std::string key;
  key.reserve(address.size());
  bool pending = false;
  for (char c : address) {
    if (space(c)) {
      // A run of blanks is remembered here and written as one space when the next character
      // arrives. Leading blanks are dropped because the key is still empty, trailing ones because
      // nothing follows.
      pending = !key.empty();
      continue;
    }
    if (pending) key += ' ';
    pending = false;
    key += c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
  }
  // Letters beyond ASCII ("É") are lowered by their Unicode rules.
  const bool ascii = std::all_of(key.begin(), key.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // g_utf8_strdown needs valid UTF-8. A key with broken bytes keeps its ASCII lowering and is
  // still usable.
  if (!ascii && g_utf8_validate(key.data(), static_cast<gssize>(key.size()), nullptr)) {
    gchar* lowered = g_utf8_strdown(key.data(), static_cast<gssize>(key.size()));
    key = lowered;
    g_free(lowered);
  }
  return key;
}

// Looks in memory alone, without database or network, so it can answer at once; an empty result
// does not mean the address is unknown to the table.
std::optional<GeoPoint> JobGeocodingService::remembered(const std::string& address) const {
  auto hit = memory_.find(normalizeKey(address));
  if (hit == memory_.end()) return std::nullopt;
  return hit->second;
}

base::Future<void> JobGeocodingService::ensureCacheTable() {
  co_await SQLiteManager::instance().initialize();
  auto db = SQLiteManager::database();
  // The weak pointer tells which open database already has the table without keeping that database
  // alive. After a reopen the pointers differ and the table is ensured again.
  if (tableFor_.lock() == db) co_return;
  co_await db->execute(
      "CREATE TABLE IF NOT EXISTS local_geocode_cache (\n"
      "  address_key TEXT PRIMARY KEY,\n"
      "  latitude REAL NOT NULL,\n"
      "  longitude REAL NOT NULL,\n"
      "  updated_at INTEGER NOT NULL DEFAULT 0\n"
      ")");
  // Set after the statement has succeeded, so a failure leaves the next call to try again.
  tableFor_ = db;
}

// A failed lookup is not remembered, so the same address is asked again next time.
base::Future<std::optional<GeoPoint>> JobGeocodingService::geocodeAddress(std::string address) {
  const std::string trimmed = trimmedText(address);
  if (trimmed.empty()) co_return std::nullopt;
  const std::string key = normalizeKey(trimmed);
  if (auto hit = memory_.find(key); hit != memory_.end()) co_return hit->second;

  co_await ensureCacheTable();
  auto db = SQLiteManager::database();
  const auto rows = co_await db->rawQuery(
      "SELECT latitude, longitude FROM local_geocode_cache WHERE address_key = ? LIMIT 1", {key});
  if (!rows.empty()) {
    const auto& row = rows.front();
    // Whole coordinates may come back as integers, so both kinds are accepted.
    auto real = [](const sqlite::Value& v) {
      return v.isInteger() ? static_cast<double>(v.asInteger()) : v.asReal();
    };
    const GeoPoint found{real(row["latitude"]), real(row["longitude"])};
    memory_[key] = found;
    co_return found;
  }

  // The geocoders get the trimmed address as typed, not the lowered key.
  auto found = co_await viaPhoton(trimmed);
  if (!found) found = co_await viaNominatim(trimmed);
  if (!found) co_return std::nullopt;
  // Memory is filled before the insert, so the point is kept for later calls even if writing the
  // row throws.
  memory_[key] = *found;
  // Two lookups of one address can both miss and both arrive here; replacing lets the second write
  // succeed despite the primary key.
  co_await db->insert("local_geocode_cache",
                      {{"address_key", key},
                       {"latitude", found->lat},
                       {"longitude", found->lng},
                       {"updated_at", base::DateTime::now().millisecondsSinceEpoch()}},
                      sqlite::Conflict::replace);
  co_return found;
}

// Lets requests start one after another in the order of the calls. Each caller waits for the one
// before it, then for the rest of the spacing, and then releases the next.
base::Future<void> JobGeocodingService::awaitTurn(base::Duration spacing) {
  base::Future<void> previous = queueTail_.valid() ? queueTail_ : base::readyFuture();
  auto mine = std::make_shared<base::Completer<void>>();
  // The tail is read and replaced with no wait in between; otherwise two callers could queue
  // behind the same predecessor and send together.
  queueTail_ = mine->future();
  try {
    co_await previous;
  } catch (...) {
  }
  if (lastSendMicros_) {
    // With the last send at 1,000,000 µs and Nominatim's spacing, the next is due at 2,100,000; a
    // caller at 1,300,000 waits 800,000. The monotonic clock keeps this unaffected by changes to
    // the system time.
    const std::int64_t due = *lastSendMicros_ + spacing.count();
    const std::int64_t now = base::Clock::current().monotonicMicros();
    if (due > now) co_await base::delay(base::Duration(due - now));
  }
  lastSendMicros_ = base::Clock::current().monotonicMicros();
  // Released before the request is sent, so starts are spaced but a slow answer does not hold up
  // the queue.
  mine->complete();
}

base::Future<std::optional<GeoPoint>> JobGeocodingService::viaPhoton(std::string address) {
  // An empty host turns this geocoder off without using up a turn in the queue.
  if (hosts_.photon.empty()) co_return std::nullopt;
  co_await awaitTurn(kPhotonSpacing);
  try {
    const auto response = co_await geocoderClient()->get(
        hosts_.photon + "/api/?" + http::encodeQuery({{"q", address}, {"limit", "1"}}),
        {{"Accept", "application/json"}}, kGeocoderLimit);
    if (response.status != 200) {
      base::debugConsole("JobGeocodingService.photon HTTP " + std::to_string(response.status));
      co_return std::nullopt;
    }
    const auto body = base::Json::parse(response.body);
    // Each level is checked before it is read, because an answer without a match or with another
    // shape must lead to the fallback. Text that is not JSON throws in the parse and ends in the
    // catch below.
    if (!body.is_object() || !body.contains("features")) co_return std::nullopt;
    const auto& features = body["features"];
    if (!features.is_array() || features.empty() || !features[0].is_object())
      co_return std::nullopt;
    const auto& feature = features[0];
    if (!feature.contains("geometry") || !feature["geometry"].is_object()) co_return std::nullopt;
    const auto& geometry = feature["geometry"];
    if (!geometry.contains("coordinates")) co_return std::nullopt;
    const auto& c = geometry["coordinates"];
    if (!c.is_array() || c.size() < 2 || !c[0].is_number() || !c[1].is_number())
      co_return std::nullopt;
    // GeoJSON puts longitude first, so [-93.26, 44.98] becomes latitude 44.98 and longitude
    // -93.26.
    co_return GeoPoint{c[1].get<double>(), c[0].get<double>()};
  } catch (const std::exception& e) {
    base::debugConsole(std::string("JobGeocodingService.photon: ") + e.what());
    co_return std::nullopt;
  }
}

base::Future<std::optional<GeoPoint>> JobGeocodingService::viaNominatim(std::string address) {
  if (hosts_.nominatim.empty()) co_return std::nullopt;
  // The gap usually counts from the Photon request that has just failed for the same address.
  co_await awaitTurn(kNominatimSpacing);
  try {
    const auto response = co_await geocoderClient()->get(
        hosts_.nominatim + "/search?" +
            http::encodeQuery({{"q", address}, {"format", "json"}, {"limit", "1"}}),
        {{"User-Agent", kNominatimAgent}, {"Accept", "application/json"}}, kGeocoderLimit);
    if (response.status != 200) {
      base::debugConsole("JobGeocodingService.nominatim HTTP " + std::to_string(response.status));
      co_return std::nullopt;
    }
    const auto body = base::Json::parse(response.body);
    if (!body.is_array() || body.empty() || !body[0].is_object()) co_return std::nullopt;
    const auto& first = body[0];
    if (!first.contains("lat") || !first.contains("lon")) co_return std::nullopt;
    // Nominatim sends its coordinates as strings; textOf also lets plain numbers through to the
    // same parser.
    const auto lat = parseDecimal(textOf(first["lat"]));
    const auto lng = parseDecimal(textOf(first["lon"]));
    if (!lat || !lng) co_return std::nullopt;
    co_return GeoPoint{*lat, *lng};
  } catch (const std::exception& e) {
    base::debugConsole(std::string("JobGeocodingService.nominatim: ") + e.what());
    co_return std::nullopt;
  }
}

// Great-circle distance by the haversine formula, with input in degrees and the earth as a sphere.
// One degree of latitude, from 0,0 to 1,0, gives about 111.19 km.
double JobGeocodingService::distanceKm(double lat1, double lng1, double lat2, double lng2) {
  constexpr double kRadiusKm = 6371;
  constexpr double kRad = std::numbers::pi / 180;
  const double phi1 = lat1 * kRad, phi2 = lat2 * kRad;
  const double dPhi = (lat2 - lat1) * kRad, dLambda = (lng2 - lng1) * kRad;
  const double a = std::sin(dPhi / 2) * std::sin(dPhi / 2) +
                   std::cos(phi1) * std::cos(phi2) * std::sin(dLambda / 2) * std::sin(dLambda / 2);
  return 2 * std::atan2(std::sqrt(a), std::sqrt(1 - a)) * kRadiusKm;
}

// Returns links in the order they should be tried. Google, Apple and Waze accept the address text
// when there is no pin; the other choices need coordinates and give an empty list without them.
std::vector<std::string> JobGeocodingService::directionLinks(
    const std::string& address, MapNavApp app, const std::optional<std::string>& label,
    std::optional<double> latitude, std::optional<double> longitude) const {
  const std::string addr = http::encodeComponent(trimmedText(address));
  const bool pin = latitude && longitude;
  const std::string at = pin ? coords(*latitude, *longitude) : "";
  const std::string google = hosts_.googleMaps + "/maps/dir/?api=1&destination=";
  switch (app) {
    case MapNavApp::googleMaps:
      return {google + (pin ? at : addr) + "&travelmode=driving"};
    case MapNavApp::appleMaps:
      return {hosts_.appleMaps + "/?daddr=" + (pin ? at : addr) + "&dirflg=d"};
    case MapNavApp::waze:
      if (!pin) return {hosts_.waze + "/ul?q=" + addr + "&navigate=yes"};
      // The app's own scheme comes first, and the web link serves when nothing on the device
      // handles it.
      return {"waze://?ll=" + at + "&navigate=yes", hosts_.waze + "/ul?ll=" + at + "&navigate=yes"};
    default:
      break;
  }
  if (!pin) return {};
  if (app == MapNavApp::openStreetMap) {
    const std::string lat = shortest(*latitude), lng = shortest(*longitude);
    return {hosts_.openStreetMap + "/directions?to=" + at,
            hosts_.openStreetMap + "/?mlat=" + lat + "&mlon=" + lng + "#map=16/" + lat + "/" + lng};
  }
  if (app == MapNavApp::organicMaps) {
    std::vector<std::string> links = {"om://route?saddr=&daddr=" + at + "&type=vehicle"};
    const std::string name = trimmedText(label.value_or(""));
    // The second link shows a named pin, so it is added only when the label is not blank.
    if (!name.empty())
      links.push_back("om://map?v=1&ll=" + at + "&n=" + http::encodeComponent(name));
    return links;
  }
  // Any remaining choice falls back to Google directions to the pin.
  return {google + at + "&travelmode=driving"};
}

// Needs at least one stop, since front and back of an empty vector are undefined. The first is the
// origin, the last the destination.
std::string JobGeocodingService::routeLink(const std::vector<RouteStop>& stops) const {
  std::string link = hosts_.googleMaps +
                     "/maps/dir/?api=1&origin=" + coords(stops.front().lat, stops.front().lng) +
                     "&destination=" + coords(stops.back().lat, stops.back().lng);
  if (stops.size() >= 3) {
    std::string waypoints;
    // Both ends are left out: stops A, B, C, D give the waypoints B|C.
    for (std::size_t i = 1; i + 1 < stops.size(); ++i) {
      if (!waypoints.empty()) waypoints += "|";
      waypoints += coords(stops[i].lat, stops[i].lng);
    }
    link += "&waypoints=" + http::encodeComponent(waypoints);
  }
  return link + "&travelmode=driving";
}

// Empty means a link was launched. A link that throws is logged and the next is tried; if none
// works, the message for the user is returned.
base::Future<std::optional<std::string>> JobGeocodingService::launchFirst(
    std::vector<std::string> links) {
  for (const auto& link : links) {
    try {
      co_await plugins::launchUrl(link);
      co_return std::nullopt;
    } catch (const std::exception& e) {
      base::debugConsole("JobGeocodingService._launchUris " + link + ": " + e.what());
    }
  }
  co_return std::string(kOpenFailed);
}

base::Future<std::optional<std::string>> JobGeocodingService::openDirections(
    std::string address, MapNavApp app, std::optional<std::string> label,
    std::optional<double> latitude, std::optional<double> longitude) {
  const std::string trimmed = trimmedText(address);
  if (trimmed.empty()) co_return std::string("No address on file.");
  // If either coordinate is missing, a lookup replaces both. When that finds nothing, a lone
  // coordinate is ignored and the address text is used where the app allows it.
  if (!latitude || !longitude) {
    if (auto found = co_await geocodeAddress(trimmed)) {
      latitude = found->lat;
      longitude = found->lng;
    }
  }
  auto links = directionLinks(trimmed, app, label, latitude, longitude);
  if (links.empty()) co_return "Could not locate address: " + trimmed;
  co_return co_await launchFirst(std::move(links));
}

base::Future<bool> JobGeocodingService::openInNativeMaps(std::string label, double latitude,
                                                         double longitude) {
  // The coordinates double as the address text to pass the blank check, and since both are given
  // nothing is geocoded.
  const auto message = co_await openDirections(coords(latitude, longitude), MapNavApp::googleMaps,
                                               std::move(label), latitude, longitude);
  co_return !message.has_value();
}

base::Future<bool> JobGeocodingService::openRouteInNativeMaps(std::vector<RouteStop> stops) {
  if (stops.empty()) co_return false;
  // A single stop has no separate origin, so it opens as plain directions.
  if (stops.size() == 1)
    co_return co_await openInNativeMaps(stops.front().title, stops.front().lat, stops.front().lng);
  const std::string link = routeLink(stops);
  try {
    co_await plugins::launchUrl(link);
    co_return true;
  } catch (const std::exception& e) {
    base::debugConsole("JobGeocodingService._launchUris " + link + ": " + e.what());
    co_return false;
  }
}

}  // namespace app
