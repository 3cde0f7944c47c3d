// One job placed on the map: where its service address was found, with what the map shows of it.
#pragma once

#include <optional>
#include <string>

namespace app {

struct MapJobPin {
  std::string jobId;        // empty when the row has none
  std::string clientId;     // empty when the row has none
  std::string title;        // "Job" when the row has none
  std::string displayName;  // "Client" when the row has none
  std::string address;      // the full composed address, also when a shorter form was placed
  double lat = 0;
  double lng = 0;
  std::optional<double> estimatedHours;  // finite when present

  bool operator==(const MapJobPin&) const = default;
};

}  // namespace app
