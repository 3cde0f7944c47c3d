// The staff screen that sets up online booking: the on/off switches, weekly open hours, closed
// days, the booking rules and a preview of the next 14 days' times.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/models/booking_availability.h"
#include "base/future.h"
#include "base/time.h"
#include "engine/core/widget.h"
#include "engine/widgets/pickers.h"

namespace app {

// What the screen reads and writes; an empty member uses BookingAvailabilityService, an empty
// picker the engine's.
struct BookingAvailabilityActions {
  std::function<base::Future<std::optional<BookingSettings>>()> loadSettings;
  std::function<base::Future<void>(BookingSettings)> saveSettings;
  std::function<base::Future<std::vector<BookingAvailabilityRule>>()> listRules;
  std::function<base::Future<void>(BookingTime, BookingTime, int)> addRule;
  std::function<base::Future<void>(std::int64_t)> deleteRule;
  std::function<base::Future<void>(std::int64_t, bool)> setRuleActive;
  std::function<base::Future<void>()> seedWeekdayHours;
  std::function<base::Future<std::vector<BookingTimeOff>>()> listTimeOff;
  std::function<base::Future<void>(base::DateTime, base::DateTime, std::optional<std::string>)>
      addTimeOff;
  std::function<base::Future<void>(std::int64_t)> deleteTimeOff;
  std::function<base::Future<std::vector<BookingSlot>>(base::DateTime, base::DateTime)>
      previewSlots;
  // The days of a closure, between the first and last day offered.
  std::function<base::Future<std::optional<ui::DateTimeRange>>(ui::BuildContext&, base::DateTime,
                                                               base::DateTime)>
      pickDays;
  std::function<base::Future<std::optional<ui::TimeOfDay>>(ui::BuildContext&, ui::TimeOfDay)>
      pickTime;
};

// Keys: "booking-back", "booking-refresh", the switches "booking-enabled" and
// "booking-auto-confirm", "booking-seed-hours", "booking-add-hours", per rule "rule-<id>" with
// "rule-switch-<id>" and "rule-remove-<id>", "booking-add-closure", per closure "closure-<id>"
// with "closure-remove-<id>", the rule fields "booking-field-duration", "-slot", "-buffer",
// "-lead", "-horizon", "-max-per-day", "-concurrent", "-timezone", the capacity selector
// "booking-capacity", "booking-preview-refresh", the day chips "preview-day-yyyy-MM-dd" and
// "booking-save". In the add-hours dialog: "hours-day", "hours-opens", "hours-closes",
// "hours-cancel", "hours-add"; in the reason prompt: "reason-field", "reason-skip", "reason-save".
class BookingAvailabilityScreen : public ui::StatefulWidget {
 public:
  explicit BookingAvailabilityScreen(BookingAvailabilityActions actions = {}, ui::Key key = {});
  BookingAvailabilityActions actions;
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
