#include "app/services/roadside/portal_roadside_service.h"

#include <exception>

#include "app/services/portal/portal_call.h"
#include "app/services/portal/portal_fields.h"
#include "app/services/roadside/roadside_call.h"
#include "base/debug_log.h"

namespace app {

PortalRoadsideCall PortalRoadsideCall::fromJson(const base::Json& object) {
  const PortalFields fields(object, "portal roadside call");
  PortalRoadsideCall call;
  call.serviceType = roadsideServiceTypeFromWire(fields.text("service_type").value_or(""));
  call.status = roadsideStatusFromWire(fields.text("status").value_or(""));
  call.locationNote = fields.text("location_note");
  call.promisedEtaAt = fields.date("promised_eta_at");
  call.customerPhotoUrls = roadsideUrlList(object, "customer_photo_urls");
  call.afterPhotoUrls = roadsideUrlList(object, "after_photo_urls");
  return call;
}

PortalRoadsideService& PortalRoadsideService::instance() {
  static PortalRoadsideService* service = new PortalRoadsideService();
  return *service;
}

base::Future<PortalRoadsideCalls> PortalRoadsideService::load(std::string token) {
  try {
    const base::Json answer = co_await invokePortalFunction(
        "portal-data", {{"access_token", token}, {"action", "list_roadside_calls"}});
    if (!portalAnswerOk(answer)) co_return PortalRoadsideCalls{};
    PortalRoadsideCalls result;
    const auto calls = answer.find("calls");
    if (calls != answer.end() && calls->is_array()) {
      for (const auto& call : *calls)
        if (call.is_object()) result.calls.push_back(PortalRoadsideCall::fromJson(call));
    }
    const auto enabled = answer.find("enabled");
    result.enabled = enabled != answer.end() && enabled->is_boolean() && enabled->get<bool>();
    co_return result;
  } catch (...) {
    base::debugConsole("PortalRoadsideService.load: " +
                       base::describeError(std::current_exception()));
  }
  co_return PortalRoadsideCalls{};
}

}  // namespace app
