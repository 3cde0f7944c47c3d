// The customer's side of add-on requests and visit prep on the portal page: the requests with
// their prices, the customer's answer to a priced one, the next visit that waits for the site to
// be ready, and the customer's confirmation. Every call goes to "portal-data" with the page's
// token and no one signed in; the backend checks the token and that the request or visit is that
// customer's. Calls never raise: loads give nothing, answers a sentence for the customer.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/models/job_addon_request.h"
#include "base/future.h"
#include "base/json.h"

namespace app {

class PortalAddonService {
 public:
  static PortalAddonService& instance();
  virtual ~PortalAddonService() = default;

  virtual base::Future<std::vector<PortalAddonRequest>> list(std::string token);
  // None when the answer was recorded, else the sentence to show.
  virtual base::Future<std::optional<std::string>> respond(std::string token,
                                                           std::int64_t requestId, bool approved);
  virtual base::Future<std::optional<PortalPrepRequest>> prepRequest(std::string token);
  // The "list_addon_requests" and "get_prep_request" answers: nothing when not ok; raises for
  // an ok answer without its list.
  static std::vector<PortalAddonRequest> requestsFromAnswer(const base::Json& answer);
  static std::optional<PortalPrepRequest> prepFromAnswer(const base::Json& answer);
  virtual base::Future<std::optional<std::string>> confirmPrep(std::string token, bool confirmed);

  static constexpr const char* kNotSaved = "Could not save your answer.";
  static constexpr const char* kUnreachable = "Could not reach us just now. Try again in a moment.";

 private:
  // The function's answer: none for an empty one; raises for one that is no JSON object.
  base::Future<std::optional<base::Json>> call(std::string token, std::string action,
                                               base::Json fields = base::Json::object());
  base::Future<std::optional<std::string>> answer(const char* operation, std::string token,
                                                  std::string action, base::Json fields);
};

}  // namespace app
