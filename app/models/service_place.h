// Where a job is done: the service columns of a job row as one value, with the line of text that
// screens show for it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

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

  // The place stored on a local job row; nullopt when the row holds no where.
  static std::optional<ServicePlace> fromJobRow(const sqlite::Row& row);

  // The eleven service columns of the backend job row (nulls clear them).
  base::Json toCloudColumns() const;

  // Both coordinates, or any non-blank address part or note; the name does not count.
  bool hasWhere() const;
  std::string streetLine() const;
  std::string cityLine() const;
  std::string pinLine() const;
  std::string whereLine() const;
  std::string summary() const;
};

}  // namespace app
