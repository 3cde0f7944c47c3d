// The dispatch board's capacity mode: for the board's day, every technician and bookable resource
// with its booked hours against its capacity, the overbooked ones and those on leave marked.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "app/dispatch/capacity_setup_screen.h"
#include "base/time.h"
#include "engine/core/element.h"

namespace app {

class CapacityCalendarPanel : public ui::StatefulWidget {
 public:
  CapacityCalendarPanel(base::DateTime day, std::function<void(base::DateTime)> onDayChanged,
                        std::optional<std::int64_t> locationId, CapacityContext context = {},
                        ui::Key key = {})
      : StatefulWidget(std::move(key)),
        day(day),
        onDayChanged(std::move(onDayChanged)),
        locationId(locationId),
        context(std::move(context)) {}
  base::DateTime day;
  // The board takes the new day and hands it back; the panel never moves its day itself.
  std::function<void(base::DateTime)> onDayChanged;
  std::optional<std::int64_t> locationId;  // none: every shop
  CapacityContext context;
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
