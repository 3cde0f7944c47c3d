#include "backend/server/auth/refresh_rotation.h"

namespace backend::auth {

RefreshAction decideRefresh(const RefreshTokenState& token, int64_t nowSeconds,
                            int64_t reuseIntervalSeconds) {
  if (!token.revoked) return RefreshAction::Rotate;
  // The grant's clock is its transaction's start: a concurrent refresh that took the row's lock
  // first may have rotated it a moment later than that, so the interval reaches both ways.
  if (token.hasLiveChild && token.revokedAtSeconds &&
      nowSeconds - *token.revokedAtSeconds <= reuseIntervalSeconds &&
      *token.revokedAtSeconds - nowSeconds <= reuseIntervalSeconds) {
    return RefreshAction::ReuseChild;
  }
  return RefreshAction::RevokeFamily;
}

}  // namespace backend::auth
