// The customer's choice of a start time out of the open times of a booking page or portal: a strip
// of the days that have times, and the times of the day shown. The chosen start belongs to the
// page that embeds the picker; the picker keeps only which day it shows.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "app/models/booking_availability.h"
#include "base/time.h"
#include "engine/core/widget.h"

namespace app {

struct BookingSlotPickerProps {
  ui::Key key;
  BookingAvailability availability;
  std::optional<base::DateTime> selectedStart;
  // A slot's start when a time not selected is tapped; none when the selected one is tapped.
  std::function<void(std::optional<base::DateTime>)> onSelected;
};

// Keys: the day tiles "booking-day-yyyy-MM-dd", the time chips "booking-slot-yyyy-MM-ddTHH:mm",
// the empty box "booking-slots-empty" and the "booking-arriving" line.
class BookingSlotPicker : public ui::StatefulWidget {
 public:
  explicit BookingSlotPicker(BookingSlotPickerProps p)
      : StatefulWidget(p.key), props(std::move(p)) {}
  BookingSlotPickerProps props;
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
