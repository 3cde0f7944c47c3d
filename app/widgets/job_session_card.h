// A job session as a card under the timer: date, state or work, stage label, start and end, and
// the work / elapsed / break breakdown; the session running on screen gets live figures.
#pragma once

#include <cstdint>
#include <optional>

#include "app/backend/sqlite/queries/read.h"
#include "engine/core/key.h"
#include "engine/core/widget.h"

namespace app {

struct JobSessionCardProps {
  ui::Key key;
  GetJobSessionsRow row;
  std::optional<std::int64_t> liveWorkMs;
  std::optional<std::int64_t> liveElapsedMs;
  std::optional<std::int64_t> liveBreakMs;
  std::optional<ui::Widget> action;
};
ui::Widget JobSessionCard(JobSessionCardProps p);

// The one line of live figures on the running and break cards: "Elapsed 1h 5m  ·  Break 10m".
ui::Widget LiveSessionStats(std::int64_t elapsedMs, std::int64_t breakMs);

}  // namespace app
