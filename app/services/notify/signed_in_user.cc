/*
 * The initialization check comes before the client is reached, and a user with an empty id counts
 * as none.
 */
#include "app/services/notify/signed_in_user.h"

#include "app/backend/supabase/supa_loom.h"

namespace app {

std::optional<std::string> signedInUserId() {
  if (!SupaLoom::isInitialized()) return std::nullopt;
  const auto& user = SupaLoom::client()->auth().currentUser();
  if (!user || user->id.empty()) return std::nullopt;
  return user->id;
}

}  // namespace app
