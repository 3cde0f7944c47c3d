// Usage events of the features, one row each in the backend table `analytics_events`.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/future.h"
#include "base/json.h"

namespace app {

// Where events come from and go: the auth service's user and organization, and the backend client.
class AnalyticsBackend {
 public:
  virtual ~AnalyticsBackend() = default;
  virtual std::optional<std::string> organizationId() = 0;
  virtual std::optional<std::string> userId() = 0;
  // Inserts one row into `analytics_events`; raises with the backend's error text.
  virtual base::Future<void> insertEvent(const base::Json& row) = 0;
};

class AnalyticsService {
 public:
  static AnalyticsService& instance();
  void setBackend(std::shared_ptr<AnalyticsBackend> backend) { backend_ = std::move(backend); }

  // Never fails: a failure is written to the debug console only.
  base::Future<void> track(std::string eventName, base::Json properties = base::Json::object());

 private:
  std::shared_ptr<AnalyticsBackend> backend_;
};

}  // namespace app
