// The organization's activity log: who created, edited or deleted jobs, invoices, estimates and
// clients, newest first, narrowed by table with the chips; for owners and admins only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/models/audit_entry.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

// What the screen reads; an empty member uses AuditLogService and AuthService.
struct AuditLogScreenActions {
  std::function<base::Future<std::vector<AuditEntry>>(std::optional<std::string> tableName)>
      recent;
  std::function<bool()> canView;
};

class AuditLogScreen : public ui::StatefulWidget {
 public:
  explicit AuditLogScreen(AuditLogScreenActions actions = {}, ui::Key key = {});
  AuditLogScreenActions actions;
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
