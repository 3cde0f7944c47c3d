/*
 * Turns the user's area access into what is shown and what may run. A gated view chooses between
 * its child and an empty box while it builds, and RecordEditGate::allow() answers an edit action
 * and reports a refusal itself. Both paths ask the one RoleAccessService, so they follow the same
 * levels.
 */
#include "app/wexloom/role_gate.h"

#include "app/l10n/app_localizations.h"
#include "app/services/identity/role_access_service.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/material.h"
#include "engine/widgets/text.h"

namespace app {

ui::Widget RoleGatedView::build(ui::BuildContext&) const {
  const auto& access = RoleAccessService::instance();
  bool allowed = needsEdit_ ? access.canEdit(area) : access.can(area);
  return allowed ? child : ui::SizedBoxShrink();
}

ui::Widget makeRoleVisible(AppArea area, ui::Widget child) {
  return ui::make<RoleVisible>(area, std::move(child));
}

ui::Widget makeRoleEditVisible(AppArea area, ui::Widget child) {
  return ui::make<RoleEditVisible>(area, std::move(child));
}

bool RecordEditGate::canEdit(AppArea area) {
  return RoleAccessService::instance().canEdit(area);
}

void RecordEditGate::showDenied(ui::BuildContext& context, const std::string& label) {
  std::string message = AppLocalizations::of(context).editRequiresAdminPermission(label);
  (void)ui::ScaffoldMessenger::of(context).showSnackBar(
      ui::SnackBar({.content = ui::Text(message)}));
}

bool RecordEditGate::allow(ui::BuildContext& context, AppArea area, const std::string& label) {
  if (canEdit(area)) return true;
  // The message is shown before false is returned, so the caller only has to stop.
  showDenied(context, label);
  return false;
}

}  // namespace app
