#include "app/services/identity/onboarding_service.h"

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"

namespace app {

OnboardingService& OnboardingService::instance() {
  static OnboardingService* service = new OnboardingService();
  return *service;
}

base::Future<bool> OnboardingService::needsOnboarding() {
  const auto& auth = AuthService::instance();
  if (!auth.currentUser() || !auth.organizationContext() ||
      auth.organizationContext()->organizationId.empty())
    co_return false;
  auto query = SupaLoom::client()->from("organizations");
  query.select("onboarding_completed_at")
      .eq("id", auth.organizationContext()->organizationId)
      .limit(1);
  auto row = co_await query.maybeSingle();
  if (!row) co_return true;
  const auto completed = row->value("onboarding_completed_at", base::Json());
  co_return completed.is_null() || (completed.is_string() && completed.get<std::string>().empty());
}

}  // namespace app
