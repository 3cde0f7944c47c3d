// The public page where a company's customer asks for a visit without signing in: what is
// needed, an open time booked at once or a preferred day, and how to reach them.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/models/booking_availability.h"
#include "base/future.h"
#include "base/json.h"
#include "base/time.h"
#include "engine/core/widget.h"

namespace app {

// What the page asks of the backend; an empty member calls the real procedure or service, an
// empty picker the engine's date picker.
struct OnlineBookingActions {
  // resolve_public_booking's reply for the trimmed slug.
  std::function<base::Future<base::Json>(std::string slug)> resolve;
  // submit_public_booking's reply for its named parameters.
  std::function<base::Future<base::Json>(base::Json params)> submitRequest;
  std::function<base::Future<std::optional<BookingAvailability>>(std::string slug,
                                                                 std::optional<std::string>)>
      availability;
  // slug, start, name, service, phone, e-mail, address, notes.
  std::function<base::Future<BookingResult>(std::string, base::DateTime, std::string, std::string,
                                            std::optional<std::string>, std::optional<std::string>,
                                            std::optional<std::string>, std::optional<std::string>)>
      bookSlot;
  // initial, first and last day offered.
  std::function<base::Future<std::optional<base::DateTime>>(ui::BuildContext&, base::DateTime,
                                                            base::DateTime, base::DateTime)>
      pickDate;
};

// Keys: "online-booking-loading", "online-booking-error", "online-booking-form", the service
// chips "online-booking-service-<n>" (n from 0 in the offered order) and
// "online-booking-service-other", the fields "online-booking-description", "-name", "-phone",
// "-email", "-address", "-notes", "online-booking-slots-loading", "online-booking-date",
// "online-booking-window-<key>", "online-booking-submit", "online-booking-footnote"; when sent,
// "online-booking-success-title", "online-booking-success-text" and "online-booking-done".
class OnlineBookingWidget : public ui::StatefulWidget {
 public:
  explicit OnlineBookingWidget(std::string orgSlug, OnlineBookingActions actions = {},
                               ui::Key key = {});
  std::string orgSlug;
  OnlineBookingActions actions;
  std::shared_ptr<ui::StateBase> createState() const override;

  static constexpr const char* kOther = "Other / Not listed";
  static constexpr const char* kNotFound = "Booking page not found.";
  static constexpr const char* kSubmitFailed = "Could not submit your request. Please try again.";
};

}  // namespace app
