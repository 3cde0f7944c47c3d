// The staff inbox of appointment requests, newest first: each can become a client and a scheduled
// job, or be marked scheduled, declined or completed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/services/booking/portal_booking_service.h"
#include "base/future.h"
#include "base/json.h"
#include "engine/core/widget.h"

namespace app {

// What the inbox reads and writes; an empty member uses PortalBookingService.
struct AppointmentRequestsActions {
  std::function<base::Future<std::vector<base::Json>>()> list;
  std::function<base::Future<void>(std::int64_t, std::string)> setStatus;
  std::function<base::Future<AppointmentConversionResult>(base::Json)> convert;
};

// Keys: "appointments-loading", "appointments-empty", "appointments-retry",
// "appointments-list", per request "appointment-<id>" with its menu "appointment-menu-<id>";
// the menu's values "convert", "scheduled", "declined", "completed".
class AppointmentRequestsListWidget : public ui::StatefulWidget {
 public:
  explicit AppointmentRequestsListWidget(AppointmentRequestsActions actions = {}, ui::Key key = {});
  AppointmentRequestsActions actions;
  std::shared_ptr<ui::StateBase> createState() const override;
};

// The card's title: name, service and preferred date (or "Flexible date"), joined by " · ".
std::string appointmentTitle(const base::Json& request);
// The card's lines under the title, in order.
std::vector<std::string> appointmentLines(const base::Json& request);

}  // namespace app
