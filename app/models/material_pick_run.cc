/*
 * Builds pick runs and their lines from database rows and works out what is left to do. Ids that a
 * row must have throw when absent, while other columns fall back to a default or stay empty. The
 * two remaining amounts decide whether a line is done, and the run's pending count rests on that.
 */
#include "app/models/material_pick_run.h"

#include <algorithm>

namespace app {

namespace {

template <typename T>
T pickRunField(const base::Json& row, const char* key) {
  auto value = base::json::optional<T>(row, key);
  if (!value) throw base::JsonTypeError(std::string("field \"") + key + "\" is missing");
  return *value;
}

// An empty column reads as the default, so does an empty text.
std::string pickRunText(const base::Json& row, const char* key, const char* fallback) {
  auto value = base::json::optional<std::string>(row, key);
  return value && !value->empty() ? *value : fallback;
}

}  // namespace

MaterialPickLine MaterialPickLine::fromMap(const base::Json& row) {
  using base::json::optional;
  MaterialPickLine l;
  l.id = pickRunField<std::int64_t>(row, "id");
  l.pickRunId = pickRunField<std::int64_t>(row, "pick_run_id");
  l.partId = pickRunField<std::int64_t>(row, "part_id");
  l.partNumber = optional<std::string>(row, "part_number");
  l.description = optional<std::string>(row, "description");
  l.workArea = optional<std::string>(row, "work_area");
  // A missing quantity counts as 0, so a line without any quantities is done from the start.
  l.requestedQty = optional<double>(row, "requested_qty").value_or(0);
  l.pickedQty = optional<double>(row, "picked_qty").value_or(0);
  l.droppedQty = optional<double>(row, "dropped_qty").value_or(0);
  l.fromLocationId = optional<std::int64_t>(row, "from_location_id");
  l.toLocationId = optional<std::int64_t>(row, "to_location_id");
  l.fromLocationName = optional<std::string>(row, "from_location_name");
  l.toLocationName = optional<std::string>(row, "to_location_name");
  l.buildMaterialId = optional<std::int64_t>(row, "build_material_id");
  return l;
}

// Stays between 0 and the requested amount: 5 requested and 7 picked gives 0, not -2. The inner
// `max` keeps the upper bound from falling below 0, which `std::clamp` requires.
double MaterialPickLine::remainingToPick() const {
  return std::clamp(requestedQty - pickedQty, 0.0, std::max(requestedQty, 0.0));
}

// Measured against what was picked, not what was requested: with 5 requested, 3 picked and 3
// dropped nothing is in hand, but 2 are still to pick, so the line is not done.
double MaterialPickLine::remainingToDrop() const {
  return std::clamp(pickedQty - droppedQty, 0.0, std::max(pickedQty, 0.0));
}

// Takes over `lines` in the order given, without sorting them or checking that their `pickRunId`
// matches the row's id.
MaterialPickRun MaterialPickRun::fromMap(const base::Json& row,
                                         std::vector<MaterialPickLine> lines) {
  MaterialPickRun r;
  r.id = pickRunField<std::int64_t>(row, "id");
  r.mode = pickRunText(row, "mode", "multi_area");
  r.status = pickRunText(row, "status", "open");
  r.title = pickRunText(row, "title", "Pick");
  r.lines = std::move(lines);
  return r;
}

int MaterialPickRun::pendingCount() const {
  return static_cast<int>(
      std::count_if(lines.begin(), lines.end(), [](const auto& l) { return !l.done(); }));
}

}  // namespace app
