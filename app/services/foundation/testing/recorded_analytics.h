// Usage events kept in memory for tests that check what a screen recorded.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/services/foundation/analytics_service.h"

namespace app::testing {

class RecordedAnalytics : public AnalyticsBackend {
 public:
  std::vector<base::Json> rows;  // as inserted: "event_name", "properties", …
  std::optional<std::string> organizationId() override { return "org-1"; }
  std::optional<std::string> userId() override { return "user-1"; }
  base::Future<void> insertEvent(const base::Json& row) override {
    rows.push_back(row);
    return base::readyFuture();
  }
};

}  // namespace app::testing
