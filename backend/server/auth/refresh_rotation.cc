#include "backend/server/auth/refresh_rotation.h"

namespace backend::auth {

RefreshAction decideRefresh(const RefreshTokenState& token, int64_t nowSeconds,
                            int64_t reuseIntervalSeconds) {
  if (!token.revoked) return RefreshAction::Rotate;
  if (token.hasLiveChild && token.revokedAtSeconds &&
      nowSeconds - *token.revokedAtSeconds <= reuseIntervalSeconds &&
      nowSeconds >= *token.revokedAtSeconds) {
    return RefreshAction::ReuseChild;
  }
  return RefreshAction::RevokeFamily;
}

}  // namespace backend::auth
