// Material planning as the stock screens call it. Planning itself is not built yet: asking it for
// a purchase request fails with kMrpNotAvailable unless a stand-in (a test's) is installed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/future.h"

namespace app {

inline constexpr const char* kMrpNotAvailable = "Material planning is not available yet.";

class MrpPlanningService {
 public:
  // The id of the purchase request made from the current shortages, or none when nothing is
  // short.
  using ShortageRequest =
      std::function<base::Future<std::optional<std::int64_t>>(std::optional<std::string> notes)>;

  static MrpPlanningService& instance();

  base::Future<std::optional<std::int64_t>> generatePurchaseRequestFromShortages(
      std::optional<std::string> notes = std::nullopt);

  // Replaces the request (none restores the failing one).
  void setShortageRequest(ShortageRequest request) { shortageRequest_ = std::move(request); }

 private:
  ShortageRequest shortageRequest_;
};

}  // namespace app
