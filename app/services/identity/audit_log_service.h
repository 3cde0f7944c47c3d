// The organization's activity log: the newest recorded changes to jobs, invoices, estimates and
// clients, for its owners and admins.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/models/audit_entry.h"
#include "base/future.h"

namespace app {

class AuditLogService {
 public:
  static AuditLogService& instance();

  static constexpr const char* kNotAllowed = "Only owners and admins can see the activity log.";
  static constexpr int kMaxEntries = 200;

  // Newest first, narrowed to one table when given. Empty without a current organization and on
  // any read failure; throws std::runtime_error(kNotAllowed) for anyone but owners and admins.
  base::Future<std::vector<AuditEntry>> recent(std::optional<std::string> tableName = {});

 private:
  AuditLogService() = default;
};

}  // namespace app
