// Views and a check that respect the user's area access. The answer is read at each build; the
// views do not follow later changes of the user's access until they are built again.
#pragma once

#include <string>

#include "app/services/identity/app_area.h"
#include "engine/core/widget.h"

namespace app {

// Builds the child when the user's level in `area` is enough, else an empty zero-size box.
class RoleGatedView : public ui::StatelessWidget {
 public:
  AppArea area;
  ui::Widget child;
  ui::Widget build(ui::BuildContext& context) const override;

 protected:
  RoleGatedView(AppArea area, ui::Widget child, bool needsEdit)
      : area(area), child(std::move(child)), needsEdit_(needsEdit) {}

 private:
  bool needsEdit_;
};

// For users who may see `area`.
class RoleVisible : public RoleGatedView {
 public:
  RoleVisible(AppArea area, ui::Widget child) : RoleGatedView(area, std::move(child), false) {}
};

// For users who may edit `area`.
class RoleEditVisible : public RoleGatedView {
 public:
  RoleEditVisible(AppArea area, ui::Widget child) : RoleGatedView(area, std::move(child), true) {}
};

ui::Widget makeRoleVisible(AppArea area, ui::Widget child);
ui::Widget makeRoleEditVisible(AppArea area, ui::Widget child);

// Asked by edit actions before they run.
class RecordEditGate {
 public:
  static bool canEdit(AppArea area);
  // A snack bar saying that editing `label` ("jobs", "houses"; empty for "this record") needs an
  // admin's permission.
  static void showDenied(ui::BuildContext& context, const std::string& label);
  // True when the user may edit `area`; otherwise tells the user and answers false.
  static bool allow(ui::BuildContext& context, AppArea area, const std::string& label);
};

}  // namespace app
