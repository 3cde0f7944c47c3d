/*
 * Sends the customer's add-on and prep actions to the "portal-data" function and turns each reply
 * into a list, an optional or a sentence to show. All four public calls pass through call(), which
 * attaches the token and raises on a broken reply. list and prepRequest hand the body to the
 * static parsers, while respond and confirmPrep share answer(). Exceptions end in list,
 * prepRequest and answer, where they are logged and replaced by an empty result or kUnreachable.
 */
#include "app/services/portal/portal_addon_service.h"

#include <stdexcept>
#include <utility>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/portal/portal_call.h"
#include "base/debug_log.h"

namespace app {
namespace {

// An absent body counts as not ok, so answer() reports it as kNotSaved without logging a failure.
bool isOk(const std::optional<base::Json>& answer) {
  return answer && portalAnswerOk(*answer);
}

// operation is the public method's name: respond and confirmPrep both fail inside answer(), and
// only this prefix tells them apart in the log.
void logFailure(const char* operation, const std::exception_ptr& error) {
  base::debugConsole(std::string("PortalAddonService.") + operation + ": " +
                     base::describeError(error));
}

}  // namespace

// Created on first use and never deleted, so it stays usable while other static objects are
// destroyed at exit.
PortalAddonService& PortalAddonService::instance() {
  static PortalAddonService* service = new PortalAddonService();
  return *service;
}

base::Future<std::optional<base::Json>> PortalAddonService::call(std::string token,
                                                                 std::string action,
                                                                 base::Json fields) {
  // Written after the caller's fields, so the token and action replace entries of the same name.
  fields["access_token"] = std::move(token);
  fields["action"] = std::move(action);
  auto response = co_await SupaLoom::client()->functions().invoke("portal-data", std::move(fields));
  if (response.data.is_null()) co_return std::nullopt;
  if (!response.data.is_object()) throw std::runtime_error("the answer is not a JSON object");
  co_return std::move(response.data);
}

base::Future<std::vector<PortalAddonRequest>> PortalAddonService::list(std::string token) {
  std::vector<PortalAddonRequest> out;
  try {
    const auto answer = co_await call(std::move(token), "list_addon_requests");
    if (answer) out = requestsFromAnswer(*answer);
  } catch (...) {
    logFailure("list", std::current_exception());
    out.clear();
  }
  co_return out;
}

base::Future<std::optional<PortalPrepRequest>> PortalAddonService::prepRequest(std::string token) {
  try {
    const auto answer = co_await call(std::move(token), "get_prep_request");
    if (answer) co_return prepFromAnswer(*answer);
  } catch (...) {
    logFailure("prepRequest", std::current_exception());
  }
  co_return std::nullopt;
}

std::vector<PortalAddonRequest> PortalAddonService::requestsFromAnswer(const base::Json& answer) {
  std::vector<PortalAddonRequest> out;
  if (!portalAnswerOk(answer)) return out;
  const auto requests = answer.find("requests");
  if (requests == answer.end() || !requests->is_array())
    throw std::runtime_error("the answer has no list of requests");
  // Elements that are not objects are skipped, but an exception from fromJson leaves the loop and
  // costs the whole list, not just that element.
  for (const auto& element : *requests)
    if (element.is_object()) out.push_back(PortalAddonRequest::fromJson(element));
  return out;
}

std::optional<PortalPrepRequest> PortalAddonService::prepFromAnswer(const base::Json& answer) {
  if (!portalAnswerOk(answer)) return std::nullopt;
  const auto visit = answer.find("visit");
  // No visit is a normal state, so a missing or null one gives none quietly, unlike a missing list
  // of requests.
  if (visit == answer.end() || !visit->is_object()) return std::nullopt;
  return PortalPrepRequest::fromJson(*visit);
}

// Turns a write into the sentence to show, with none meaning success. {"ok": false, "error": 5}
// has no text to pass on and gives kNotSaved. The coroutine keeps operation as a bare pointer, so
// pass a string literal.
base::Future<std::optional<std::string>> PortalAddonService::answer(const char* operation,
                                                                    std::string token,
                                                                    std::string action,
                                                                    base::Json fields) {
  try {
    const auto reply = co_await call(std::move(token), std::move(action), std::move(fields));
    if (isOk(reply)) co_return std::nullopt;
    if (reply) {
      const auto error = reply->find("error");
      if (error != reply->end() && error->is_string()) co_return error->get<std::string>();
    }
    co_return std::string(kNotSaved);
  } catch (...) {
    logFailure(operation, std::current_exception());
  }
  // Reached only after the catch. It does not prove that nothing was recorded, since a reply can
  // also break after the backend has acted.
  co_return std::string(kUnreachable);
}

base::Future<std::optional<std::string>> PortalAddonService::respond(std::string token,
                                                                     std::int64_t requestId,
                                                                     bool approved) {
  return answer("respond", std::move(token), "respond_addon_request",
                {{"request_id", requestId}, {"approved", approved}});
}

base::Future<std::optional<std::string>> PortalAddonService::confirmPrep(std::string token,
                                                                         bool confirmed) {
  return answer("confirmPrep", std::move(token), "confirm_prep", {{"confirmed", confirmed}});
}

}  // namespace app
