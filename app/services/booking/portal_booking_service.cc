#include "app/services/booking/portal_booking_service.h"

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"

namespace app {

PortalBookingService& PortalBookingService::instance() {
  static PortalBookingService* service = new PortalBookingService();
  return *service;
}

base::Future<std::vector<base::Json>> PortalBookingService::listPendingForOrg() {
  const auto& context = AuthService::instance().organizationContext();
  if (!context || context->organizationId.empty()) co_return std::vector<base::Json>{};
  auto query = SupaLoom::client()->from("portal_appointment_requests");
  // Paged, so the server's row cap cannot shorten the list; the id keeps pages apart.
  query.select("*").eq("organization_id", context->organizationId).order("created_at").order("id");
  const base::Json rows = co_await query.listAll();
  co_return std::vector<base::Json>(rows.begin(), rows.end());
}

}  // namespace app
