// A stable random id of this installation, kept in the preferences.
#pragma once

#include <string>

#include "base/async.h"
#include "base/future.h"

namespace app {

class DeviceRegistrationService {
 public:
  static constexpr char kDeviceIdKey[] = "oskendel_device_id";

  static DeviceRegistrationService& instance();

  // Never empty. Callers that ask together before the id is known share one read and one write.
  // A preference write error reaches the caller.
  base::Future<std::string> getDeviceId();

  // Tests only: forgets the held id, as at process start.
  void resetForTesting() { flight_.reset(); }

 private:
  DeviceRegistrationService() = default;
  base::SingleFlight<std::string> flight_{/*keepSuccess=*/true};
};

}  // namespace app
