/*
 * Reads one column of the organization's row to decide whether setup is still due, and ends setup
 * through a backend procedure. The organization is taken from AuthService at each call, so nothing
 * is kept here in between. Completion writes first and tracks second, so a write that throws
 * leaves no completion event behind.
 */
#include "app/services/identity/onboarding_service.h"

#include "app/backend/supabase/supa_loom.h"
#include "app/services/foundation/analytics_service.h"
#include "app/services/identity/auth_service.h"
#include "base/time.h"

namespace app {

OnboardingService& OnboardingService::instance() {
  // Allocated once and never deleted, so code still running at program exit cannot meet a
  // destroyed instance.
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
  // The default covers a row without the key. Null and "" both mean setup is still due, while
  // "2024-05-01T10:00:00Z" gives false.
  const auto completed = row->value("onboarding_completed_at", base::Json());
  co_return completed.is_null() || (completed.is_string() && completed.get<std::string>().empty());
}

base::Future<void> OnboardingService::markStep(int step) {
  co_await AnalyticsService::instance().track("onboarding_step", {{"step", step}});
}

base::Future<void> OnboardingService::complete() {
  const auto& context = AuthService::instance().organizationContext();
  if (!context || context->organizationId.empty()) co_return;
  const std::string organizationId = context->organizationId;
  // Members may not update the organization's row, so a procedure sets just these two columns.
  const std::string completedAt = base::DateTime::nowUtc().toIso8601String();
  // A second reading of the clock, so it may be slightly later than completedAt.
  const std::string updatedAt = base::DateTime::nowUtc().toIso8601String();
  co_await SupaLoom::client()->rpc("complete_organization_onboarding",
                                   {{"p_organization_id", organizationId},
                                    {"p_completed_at", completedAt},
                                    {"p_updated_at", updatedAt}});
  co_await AnalyticsService::instance().track("onboarding_completed");
}

}  // namespace app
