#pragma once

#include <cstdint>
#include <optional>

namespace backend::auth {

// What a refresh-token grant does with the token it was given.
enum class RefreshAction {
  Rotate,      // token is live: revoke it and issue its successor
  ReuseChild,  // token was rotated moments ago (a concurrent refresh): hand out the successor again
  RevokeFamily  // an old token came back: treat as stolen, end the whole session
};

struct RefreshTokenState {
  bool revoked = false;
  std::optional<int64_t> revokedAtSeconds;
  bool hasLiveChild = false;
};

RefreshAction decideRefresh(const RefreshTokenState& token, int64_t nowSeconds,
                            int64_t reuseIntervalSeconds);

}  // namespace backend::auth
