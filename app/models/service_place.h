// Where a job is done: the service columns of a job row as one value, with the line of text that
// screens show for it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/json.h"
#include "platform/sqlite/database.h"

namespace app {

struct ServicePlace {
  std::string name;
  std::optional<std::string> street;
  std::optional<std::string> unit;
  std::optional<std::string> city;
  std::optional<std::string> state;
  std::optional<std::string> zip;
  std::optional<std::string> note;
  std::optional<double> latitude;
  std::optional<double> longitude;
  std::optional<std::int64_t> clientLocationId;
  bool temporary = false;

  // The client's own address as a place named "Customer address".
  static ServicePlace customer(std::optional<std::string> street, std::optional<std::string> unit,
                               std::optional<std::string> city, std::optional<std::string> state,
                               std::optional<std::string> zip);

  // The place stored on a local job row; nullopt when the row holds no where.
  static std::optional<ServicePlace> fromJobRow(const sqlite::Row& row);

  // The eleven service columns of the local job row: without a where every column is null and
  // service_location_temporary is 0; otherwise the trimmed texts and 1 or 0.
  base::Json toJobColumns() const;

  // The eleven service columns of the backend job row (nulls clear them).
  base::Json toCloudColumns() const;

  // Both coordinates, or any non-blank address part or note; the name does not count.
  bool hasWhere() const;
  std::string streetLine() const;
  std::string cityLine() const;
  std::string pinLine() const;
  std::string whereLine() const;
  std::string summary() const;

  // A copy for this job only: no saved place behind it, "Roadside" when it has no name.
  ServicePlace asTemporary() const;

  // The name the editor saves a place under: a one-off stop without a name is "Roadside".
  static std::string resolvedName(const std::string& name, bool jobOnly);
  // None when the editor's input makes a place, else the message to show.
  static std::optional<std::string> validate(bool jobOnly, std::optional<double> latitude,
                                             std::optional<double> longitude,
                                             const std::string& name, const std::string& note,
                                             const std::string& street);
};

// One saved place of a client for the default choice: its id and whether it is the usual one.
using SavedPlaceMark = std::pair<std::int64_t, bool>;

// The place key a new job starts with ("saved:<id>" or "customer"), or none. `places` in listing
// order.
std::optional<std::string> defaultServiceLocationKey(bool customerHasAddress,
                                                     const std::vector<SavedPlaceMark>& places);

}  // namespace app
