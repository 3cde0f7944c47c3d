/*
 * Carries the customer's roadside list, help requests and photos to the "portal-data" function,
 * with the action key choosing the operation and the access token sent in each body. Answers pass
 * through portalAnswerOk before their content is used. The three calls that reach the function
 * catch every exception, log it under the method's name and return a plain result, so callers look
 * at the result and need no handler of their own. A draft is validated first and turned into a
 * body only if it names a place.
 */
#include "app/services/roadside/portal_roadside_service.h"

#include <exception>

#include "app/services/portal/portal_call.h"
#include "app/services/portal/portal_fields.h"
#include "app/services/roadside/roadside_call.h"
#include "app/utils/text_format.h"
#include "base/base64.h"
#include "base/debug_log.h"

namespace app {

// Missing service type or status is read as empty text, which the wire lookups turn into other and
// newCall. A text key of the wrong type raises, and load then drops the whole answer.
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
    // The answer is parsed inside the try, so a malformed call is logged and gives the same empty
    // result as a failed connection.
    co_return callsFromAnswer(co_await invokePortalFunction(
        "portal-data", {{"access_token", token}, {"action", "list_roadside_calls"}}));
  } catch (...) {
    base::debugConsole("PortalRoadsideService.load: " +
                       base::describeError(std::current_exception()));
  }
  co_return PortalRoadsideCalls{};
}

PortalRoadsideCalls PortalRoadsideService::callsFromAnswer(const base::Json& answer) {
  // Checked before anything else, so calls and a true switch in a refused answer are ignored.
  if (!portalAnswerOk(answer)) return PortalRoadsideCalls{};
  PortalRoadsideCalls result;
  const auto calls = answer.find("calls");
  if (calls != answer.end() && calls->is_array()) {
    // Entries that are not objects are skipped, while an empty object still counts: [{"status":
    // "new"}, 3, {}] gives two calls.
    for (const auto& call : *calls)
      if (call.is_object()) result.calls.push_back(PortalRoadsideCall::fromJson(call));
  }
  const auto enabled = answer.find("enabled");
  // The type test comes first because get<bool> raises on other types; the text "true" therefore
  // reads as not enabled.
  result.enabled = enabled != answer.end() && enabled->is_boolean() && enabled->get<bool>();
  return result;
}

namespace {

// Blank text leaves the key out, so the body never carries an empty string from here.
void putTrimmed(base::Json& body, const char* key, const std::string& text) {
  if (auto value = trimmedText(text); !value.empty()) body[key] = std::move(value);
}

// Tests whether a value was given, not whether it is true, so an answered false or a zero is still
// sent.
template <typename T>
void putPresent(base::Json& body, const char* key, const std::optional<T>& value) {
  if (value) body[key] = *value;
}

}  // namespace

std::optional<std::string> RoadsideRequestDraft::validationError() const {
  // One coordinate alone is no position: a latitude without a longitude still needs a note that is
  // more than spaces.
  if ((latitude && longitude) || !trimmedText(locationNote).empty()) return std::nullopt;
  return "Share your location or describe where you are.";
}

base::Json RoadsideRequestDraft::toBody() const {
  base::Json body = {{"service_type", roadsideServiceTypeWire(serviceType)}};
  putPresent(body, "latitude", latitude);
  putPresent(body, "longitude", longitude);
  putPresent(body, "location_accuracy_m", locationAccuracyM);
  putTrimmed(body, "location_note", locationNote);
  putPresent(body, "vehicle_year", vehicleYear);
  putTrimmed(body, "vehicle_make", vehicleMake);
  putTrimmed(body, "vehicle_model", vehicleModel);
  putTrimmed(body, "vehicle_color", vehicleColor);
  putTrimmed(body, "vehicle_plate", vehiclePlate);
  putPresent(body, "is_safe_location", isSafeLocation);
  // A plain bool has no unanswered state, so this key is sent in every body.
  body["on_highway"] = onHighway;
  putPresent(body, "occupants_staying", occupantsStaying);
  putPresent(body, "spare_available", spareAvailable);
  putPresent(body, "wheel_lock_key_available", wheelLockKeyAvailable);
  if (tirePosition) body["tire_position"] = tirePositionWire(*tirePosition);
  putTrimmed(body, "contact_phone", contactPhone);
  putTrimmed(body, "customer_notes", notes);
  return body;
}

base::Future<RoadsideRequestResult> PortalRoadsideService::request(std::string token,
                                                                   RoadsideRequestDraft draft) {
  // Returns before any network call, so an unplaced draft costs no request.
  if (auto error = draft.validationError()) co_return RoadsideRequestResult{.error = error};
  try {
    base::Json body = draft.toBody();
    // Added after toBody, which knows nothing of the token or the action.
    body["access_token"] = token;
    body["action"] = "request_roadside";
    const base::Json answer = co_await invokePortalFunction("portal-data", std::move(body));
    if (!portalAnswerOk(answer))
      co_return RoadsideRequestResult{
          .error = portalAnswerError(answer).value_or("Could not send your request.")};
    const auto it = answer.find("id");
    // An ok answer without an id is still a success: both error and id are then empty, so callers
    // should judge by error.
    co_return RoadsideRequestResult{
        .id = it == answer.end() ? std::nullopt : roadsideIntegerOf(*it)};
  } catch (...) {
    base::debugConsole("PortalRoadsideService.request: " +
                       base::describeError(std::current_exception()));
  }
  co_return RoadsideRequestResult{.error = "Could not reach us. Please call instead."};
}

// The result is inverted compared with a success flag: an empty optional means the photo was
// accepted. The bytes are taken by value, so the coroutine owns them, and the view over them
// passes their length, which lets zero bytes through.
base::Future<std::optional<std::string>> PortalRoadsideService::uploadPhoto(
    std::string token, std::vector<std::uint8_t> bytes, std::int64_t callId,
    std::string mimeType) {
  try {
    const base::Json answer = co_await invokePortalFunction(
        "portal-data",
        {{"access_token", token},
         {"action", "upload_roadside_photo"},
         {"call_id", callId},
         {"content_type", mimeType},
         {"image_base64", base::base64Encode(std::string_view(
                              reinterpret_cast<const char*>(bytes.data()), bytes.size()))}});
    if (portalAnswerOk(answer)) co_return std::nullopt;
    co_return portalAnswerError(answer).value_or("Could not upload that photo.");
  } catch (...) {
    base::debugConsole("PortalRoadsideService.uploadPhoto: " +
                       base::describeError(std::current_exception()));
  }
  co_return "Photo upload failed.";
}

}  // namespace app
