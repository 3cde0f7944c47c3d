// The current organization's online-booking configuration (settings, weekly open hours, closures)
// and the backend's booking procedures: the staff preview, and the public page's and the client
// portal's availability and booking calls. Holds no state; every call goes to the backend.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/models/booking_availability.h"
#include "base/future.h"
#include "base/json.h"
#include "base/time.h"

namespace app {

class BookingAvailabilityService {
 public:
  static BookingAvailabilityService& instance();

  static constexpr const char* kClosingBeforeOpening = "Closing time must be after opening time.";
  static constexpr const char* kTimeOffBackwards = "Time off must end after it starts.";
  static constexpr const char* kOnlyAdminsSave =
      "Only owners and admins can change booking settings.";

  // Null without an organization, without its row, or when the read fails (logged).
  base::Future<std::optional<BookingSettings>> loadSettings();
  // Writes the twelve setting columns. Fails with kOnlyAdminsSave when the caller may not change
  // the organization row (nothing was written), and with the backend's message when it refuses a
  // value (an unknown time zone).
  base::Future<void> saveSettings(BookingSettings settings);

  // Saturday's blocks first, the latest block of a day first.
  base::Future<std::vector<BookingAvailabilityRule>> listRules();
  // Shop hours; std::invalid_argument(kClosingBeforeOpening) before any request when the end is
  // not after the start.
  base::Future<void> addRule(BookingTime start, BookingTime end, int weekday);
  base::Future<void> deleteRule(std::int64_t id);
  base::Future<void> setRuleActive(std::int64_t id, bool active);
  // Monday to Friday 08:00-17:00 for each of those days that has no shop block yet, in one insert.
  base::Future<void> seedWeekdayHours();

  // Closures not yet over (ending now or later), the latest start first.
  base::Future<std::vector<BookingTimeOff>> listTimeOff();
  // std::invalid_argument(kTimeOffBackwards) before any request when the end is not after the
  // start. A blank reason is stored as none.
  base::Future<void> addTimeOff(base::DateTime start, base::DateTime end,
                                std::optional<std::string> reason);
  base::Future<void> deleteTimeOff(std::int64_t id);

  // The free slots of the current organization from the local day of `from` to that of `to`;
  // empty on any failure (logged).
  base::Future<std::vector<BookingSlot>> previewSlots(base::DateTime from, base::DateTime to);
  // Null on a failure (logged) or when the backend does not answer ok.
  base::Future<std::optional<BookingAvailability>> publicAvailability(
      std::string slug, std::optional<std::string> service = std::nullopt);
  base::Future<std::optional<BookingAvailability>> portalAvailability(
      std::string accessToken, std::optional<std::string> service = std::nullopt);
  // A procedure's answer of open times; none when it is not ok.
  static std::optional<BookingAvailability> availabilityFromAnswer(const base::Json& answer);
  // Never fail: a refusal comes back with ok false and the backend's error text.
  base::Future<BookingResult> bookPublicSlot(std::string slug, base::DateTime slotStart,
                                             std::string customerName, std::string service,
                                             std::optional<std::string> customerPhone,
                                             std::optional<std::string> customerEmail,
                                             std::optional<std::string> customerAddress,
                                             std::optional<std::string> notes);
  base::Future<BookingResult> bookPortalSlot(std::string accessToken,
                                             std::optional<std::string> notes, std::string service,
                                             base::DateTime slotStart);

 private:
  BookingAvailabilityService() = default;
};

}  // namespace app
