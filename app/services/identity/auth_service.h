// The signed-in user's organization context. Sign-in and loading the context from the backend come
// later; for now the holder is filled by its setter.
#pragma once

#include <optional>

#include "app/services/identity/organization_context.h"
#include "base/change_notifier.h"

namespace app {

class AuthService : public base::ChangeNotifier {
 public:
  static AuthService& instance();

  // Absent before the first load and after sign-out.
  const std::optional<OrganizationContext>& organizationContext() const {
    return organizationContext_;
  }
  // Replaces the context and notifies.
  void setOrganizationContext(std::optional<OrganizationContext> context);

  // False without a context.
  bool canManageOrganization() const {
    return organizationContext_ && organizationContext_->isAdmin();
  }
  bool isOwner() const { return organizationContext_ && organizationContext_->isOwner(); }

 private:
  std::optional<OrganizationContext> organizationContext_;
};

}  // namespace app
