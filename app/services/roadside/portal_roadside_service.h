// The customer's side of roadside calls in the client portal, reached through the portal token.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/services/roadside/roadside_types.h"
#include "base/future.h"
#include "base/json.h"
#include "base/time.h"

namespace app {

// A roadside call as the customer sees it.
struct PortalRoadsideCall {
  RoadsideServiceType serviceType = RoadsideServiceType::other;
  RoadsideStatus status = RoadsideStatus::newCall;
  std::optional<std::string> locationNote;
  std::optional<base::DateTime> promisedEtaAt;
  std::vector<std::string> customerPhotoUrls;
  std::vector<std::string> afterPhotoUrls;

  // A text key holding another type raises base::JsonTypeError.
  static PortalRoadsideCall fromJson(const base::Json& object);
  bool isOpen() const { return roadsideStatusIsOpen(status); }
};

struct PortalRoadsideCalls {
  std::vector<PortalRoadsideCall> calls;
  bool enabled = false;
};

class PortalRoadsideService {
 public:
  static PortalRoadsideService& instance();

  // Never raises: a refused link or a failed call gives no calls and not enabled.
  base::Future<PortalRoadsideCalls> load(std::string token);

 private:
  PortalRoadsideService() = default;
};

}  // namespace app
