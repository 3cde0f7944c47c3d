// A material handler's pick run and its lines: what to pull from where and where to leave it.
// Whether a line is to pick, in hand or done follows from its three quantities alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

namespace app {

struct MaterialPickLine {
  std::int64_t id = 0;
  std::int64_t pickRunId = 0;
  std::int64_t partId = 0;
  std::optional<std::string> partNumber;
  std::optional<std::string> description;
  std::optional<std::string> workArea;
  double requestedQty = 0;
  double pickedQty = 0;
  double droppedQty = 0;
  std::optional<std::int64_t> fromLocationId;
  std::optional<std::int64_t> toLocationId;
  std::optional<std::string> fromLocationName;
  std::optional<std::string> toLocationName;
  std::optional<std::int64_t> buildMaterialId;

  // A `material_pick_lines` row, with "from_location_name" and "to_location_name" added by the
  // loader. Throws base::JsonTypeError without id, pick_run_id or part_id.
  static MaterialPickLine fromMap(const base::Json& row);

  double remainingToPick() const;
  double remainingToDrop() const;
  bool toPick() const { return remainingToPick() > 0; }
  bool inHand() const { return remainingToDrop() > 0; }
  bool done() const { return !toPick() && !inHand(); }
};

struct MaterialPickRun {
  std::int64_t id = 0;
  std::string mode = "multi_area";
  std::string status = "open";
  std::string title = "Pick";
  std::vector<MaterialPickLine> lines;  // by id, highest first

  static MaterialPickRun fromMap(const base::Json& row, std::vector<MaterialPickLine> lines);
  // Lines still to pick or in hand.
  int pendingCount() const;
};

struct MaterialPickDraftLine {
  std::int64_t partId = 0;
  std::optional<std::string> partNumber;
  std::optional<std::string> description;
  double qty = 0;
  std::optional<std::int64_t> fromLocationId;
  std::int64_t toLocationId = 0;
  std::optional<std::string> workArea;
  std::optional<std::int64_t> buildMaterialId;
};

}  // namespace app
