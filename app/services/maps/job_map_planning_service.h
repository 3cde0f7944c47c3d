// Where the jobs of a day or a week are: the local jobs of the window, each service address
// composed, scrubbed and geocoded one after another, one pin per job that could be placed. A day's
// pins are kept and reused while the local jobs and clients are unchanged; groups of nearby jobs,
// a nearest-next drive order, summed hours and the Monday-based week arithmetic of the map view.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/models/map_job_pin.h"
#include "app/services/maps/job_geocoding_service.h"
#include "base/future.h"
#include "base/time.h"
#include "platform/sqlite/database.h"

namespace app {

struct NearbyJobCluster {
  std::vector<MapJobPin> pins;  // the seed first, then the members in input order
  double maxDistanceKm = 0;
};

struct RouteStep {
  MapJobPin pin;
};

// Of a loaded day: jobs whose address was not empty, and those of them that found no place.
struct PinLoadMeta {
  int geocodeFailed = 0;
  int withAddress = 0;
  bool operator==(const PinLoadMeta&) const = default;
};

using MapPins = std::shared_ptr<const std::vector<MapJobPin>>;

class JobMapPlanningService {
 public:
  static JobMapPlanningService& instance();
  // A service of its own over a geocoder (tests); the app uses instance().
  explicit JobMapPlanningService(JobGeocodingService& geocoder);

  // The day's pins in scheduled order; a loaded day answers from memory while the local jobs are
  // unchanged. A failing read reaches the caller and caches nothing.
  base::Future<MapPins> getPinsForDay(base::DateTime day);
  // None when the day has not been loaded since the last clearing.
  std::optional<PinLoadMeta> pinLoadMetaForDay(base::DateTime day) const;
  void invalidatePinCache();
  // The pins of the Monday-to-Sunday week holding the moment; never cached.
  base::Future<MapPins> getPinsForWeek(base::DateTime anyDay);

  // Local midnight of the Monday of the moment's week, and of its Sunday.
  static base::DateTime weekStart(base::DateTime moment);
  static base::DateTime weekEnd(base::DateTime moment);
  // Local midnight of the date `delta` days (weeks with `week`, then that week's Monday) away.
  static base::DateTime shiftAnchor(base::DateTime anchor, int delta, bool week);
  // The local date as "2025-3-7".
  static std::string dayKey(base::DateTime moment);

  static std::vector<NearbyJobCluster> findNearbyClusters(const std::vector<MapJobPin>& pins);
  static std::vector<RouteStep> optimizeRoute(const std::vector<MapJobPin>& pins,
                                              std::optional<double> startLat = {},
                                              std::optional<double> startLng = {});
  // Pins without hours count 2.
  static double totalEstimatedHours(const std::vector<MapJobPin>& pins);

  // The address of the five service parts as the pins carry it ("12 Main St, Apt 4,
  // Springfield, IL 62701"); empty when nothing is left after scrubbing.
  static std::string composeAddress(const std::optional<std::string>& street,
                                    const std::optional<std::string>& unit,
                                    const std::optional<std::string>& city,
                                    const std::optional<std::string>& state,
                                    const std::optional<std::string>& zip);
  static std::string scrubAddress(const std::string& address);

 private:
  struct CachedDay {
    MapPins pins;
    std::int64_t changes = 0;  // the local change count the pins were read at
  };
  base::Future<MapPins> pinsFromRows(std::vector<sqlite::Row> rows,
                                     std::optional<std::string> cacheKey);
  base::Future<std::optional<GeoPoint>> geocodeWithFallback(std::string address);

  JobGeocodingService& geocoder_;
  std::map<std::string, CachedDay> days_;
  std::map<std::string, PinLoadMeta> meta_;
};

}  // namespace app
