/*
 * Builds one row per usage event from the backend's current user and organization ids and awaits
 * its insertion, turning anything thrown on the way into a debug console line.
 */
#include "app/services/foundation/analytics_service.h"

#include <stdexcept>

#include "base/debug_log.h"

namespace app {

AnalyticsService& AnalyticsService::instance() {
  static auto* service = new AnalyticsService();
  return *service;
}

base::Future<void> AnalyticsService::track(std::string eventName, base::Json properties) {
  // This local copy keeps the backend alive across the await even if setBackend replaces it
  // meanwhile.
  std::shared_ptr<AnalyticsBackend> backend = backend_;
  std::optional<std::string> failure;
  try {
    if (!backend) throw std::runtime_error("no backend client");
    base::Json row = base::Json::object();
    auto org = backend->organizationId();
    auto user = backend->userId();
    row["organization_id"] = org ? base::Json(*org) : base::Json(nullptr);
    row["user_id"] = user ? base::Json(*user) : base::Json(nullptr);
    row["event_name"] = eventName;
    // Properties that are not an object, such as an array, become an empty object.
    row["properties"] = properties.is_object() ? properties : base::Json::object();
    co_await backend->insertEvent(row);
  } catch (...) {
    failure = base::describeError(std::current_exception());
  }
  if (failure) base::debugConsole("AnalyticsService.track: " + *failure);
}

}  // namespace app
