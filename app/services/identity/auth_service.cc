#include "app/services/identity/auth_service.h"

namespace app {

AuthService& AuthService::instance() {
  static AuthService* service = new AuthService();
  return *service;
}

void AuthService::setOrganizationContext(std::optional<OrganizationContext> context) {
  organizationContext_ = std::move(context);
  notifyListeners();
}

}  // namespace app
