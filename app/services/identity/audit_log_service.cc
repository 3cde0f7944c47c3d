#include "app/services/identity/audit_log_service.h"

#include <stdexcept>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "base/debug_log.h"

namespace app {

AuditLogService& AuditLogService::instance() {
  static AuditLogService* service = new AuditLogService();
  return *service;
}

base::Future<std::vector<AuditEntry>> AuditLogService::recent(
    std::optional<std::string> tableName) {
  auto& auth = AuthService::instance();
  if (!auth.organizationContext()) co_return std::vector<AuditEntry>{};
  // The backend shows members nothing; this tells them why instead of an empty log.
  if (!auth.canManageOrganization()) throw std::runtime_error(kNotAllowed);
  const std::string orgId = auth.organizationContext()->organizationId;
  try {
    auto query = SupaLoom::client()->from("audit_log");
    query.select("*").eq("organization_id", orgId);
    if (tableName) query.eq("table_name", *tableName);
    // Changes saved together share their time; the later id is the later change.
    query.order("changed_at").order("id").limit(kMaxEntries);
    const base::Json rows = co_await query.list();
    std::vector<AuditEntry> entries;
    for (const auto& row : rows) entries.push_back(AuditEntry::fromRow(row));
    co_return entries;
  } catch (const std::exception& e) {
    base::debugConsole(std::string("AuditLogService.recent: ") + e.what());
  }
  co_return std::vector<AuditEntry>{};
}

}  // namespace app
