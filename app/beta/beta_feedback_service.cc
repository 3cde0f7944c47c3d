/*
 * Stores one feedback form as a backend row and then reports a usage event. submit() builds the
 * whole row from the auth state and its arguments, awaits the insert, and reaches the analytics
 * call only if that insert did not throw.
 */
#include "app/beta/beta_feedback_service.h"

#include "app/backend/supabase/supa_loom.h"
#include "app/services/foundation/analytics_service.h"
#include "app/services/identity/auth_service.h"
#include "app/utils/unicode_text.h"
#include "base/json.h"
#include "platform/supabase/supabase_client.h"

namespace app {

BetaFeedbackService& BetaFeedbackService::instance() {
  // Allocated on the first call and not deleted, so no destructor runs at exit while other static
  // objects may still use it.
  static auto* service = new BetaFeedbackService();
  return *service;
}

base::Future<void> BetaFeedbackService::submit(std::string appVersion, std::string whatWorksWell,
                                               std::string couldImprove, std::string notAppreciated,
                                               int rating, bool willingToInterview) {
  const auto& auth = AuthService::instance();
  const auto& context = auth.organizationContext();
  const auto& user = auth.currentUser();
  // The ids are copied into the row before the first co_await, so signing out or switching
  // organization during the insert does not change what is stored.
  base::Json row = {
      {"organization_id", context ? base::Json(context->organizationId) : base::Json(nullptr)},
      {"user_id", user ? base::Json(user->id) : base::Json(nullptr)},
      {"what_works_well", trimText(whatWorksWell)},
      {"could_improve", trimText(couldImprove)},
      {"not_appreciated", trimText(notAppreciated)},
      {"overall_rating", rating},
      {"screen_context", kScreenContext},
      {"app_version", appVersion},
      {"willing_to_interview", willingToInterview},
  };
  // Blanks alone still count as something said against the app.
  const bool hasNegative = !notAppreciated.empty();

  supabase::PostgrestQuery query = SupaLoom::client()->from(kTable);
  query.insert(std::move(row));
  co_await query.execute();
  co_await AnalyticsService::instance().track(kSubmittedEvent,
                                              {{"rating", rating}, {"has_negative", hasNegative}});
}

}  // namespace app
