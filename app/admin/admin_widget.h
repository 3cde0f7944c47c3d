// The administration screen: people, schedule, groups and reporting under one tab bar.
#pragma once

#include <memory>

#include "app/admin/admin_users_tab.h"
#include "app/wexloom/wexloom_model.h"
#include "engine/core/controllers.h"
#include "engine/core/widget.h"

namespace app {

class AdminWidget;

// The screen's model: the tab controller, made with the screen and released with it.
class AdminModel : public WexloomModel<AdminWidget> {
 public:
  explicit AdminModel(ui::TickerProvider& vsync) : vsync_(vsync) {}
  void initState(ui::BuildContext& context) override;
  void dispose() override;

  std::shared_ptr<ui::TabController> tabController;

 private:
  ui::TickerProvider& vsync_;
};

class AdminWidget : public ui::StatefulWidget {
 public:
  // `usersTab` reaches the first tab (tests hand in their own reads and writes).
  explicit AdminWidget(AdminUsersTabActions usersTab = {}, ui::Key key = {});
  AdminUsersTabActions usersTab;
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
