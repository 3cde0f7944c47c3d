// Two catalog parts that stand in for each other, linked in both directions.
#pragma once

#include <cstdint>
#include <set>

#include "base/future.h"

namespace app {

class PartAlternateService {
 public:
  static constexpr const char* kSignInFirst = "Sign in before marking parts as alternates.";

  static PartAlternateService& instance();

  // Backend ids; linking a part with itself does nothing, linking twice changes nothing.
  base::Future<void> linkPair(std::int64_t a, std::int64_t b);
  // Empty when the read fails.
  base::Future<std::set<std::int64_t>> alternateIds(std::int64_t partId);
};

}  // namespace app
