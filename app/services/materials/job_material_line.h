// One material row of a job as every reader receives it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/backend/sqlite/queries/read.h"

namespace app {

struct JobMaterialLine {
  std::string jobPartId;  // empty when the row has none
  std::int64_t partId = 0;
  std::optional<std::string> partNumber;
  std::optional<std::string> description;
  double quantity = 1;
  double priceAtTime = 0;  // the unit price recorded when the line was added
  std::optional<std::int64_t> localRowId;

  double amount() const { return quantity * priceAtTime; }

  // Absent values read as: empty id, part 0, quantity 1, price 0. Text in a number column that is
  // no number fails the read.
  static JobMaterialLine fromRow(const GetJobPartsRow& row);

  bool operator==(const JobMaterialLine&) const = default;
};

}  // namespace app
