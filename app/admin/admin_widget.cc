/*
 * Builds a four-tab screen whose state owns a model, and the model owns the tab controller. The
 * bar and the view below it are handed that same controller, so a tap in the bar moves the view.
 * The state also listens to the controller and rebuilds when it notifies. Teardown runs the other
 * way round: the listener comes off first, then the model lets go of the controller.
 */
#include "app/admin/admin_widget.h"

#include "app/admin/admin_reporting_tab.h"
#include "app/admin/admin_schedule_tab.h"
#include "app/wexloom/wexloom_layout.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "engine/core/builders.h"
#include "engine/core/navigator.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/tabs.h"
#include "engine/widgets/text.h"

namespace app {

using namespace ui;

void AdminModel::initState(BuildContext&) {
  // The length of 4 has to match both the tabs and the children lists in build; adding a tab means
  // changing all three.
  tabController =
      std::make_shared<TabController>(TabController::Options{.length = 4, .vsync = &vsync_});
}

void AdminModel::dispose() {
  // This gives up the model's own share, so tabController is null from here on and must not be
  // dereferenced.
  tabController.reset();
}

namespace {

class AdminWidgetState : public State<AdminWidget> {
 public:
  void initState() override {
    // The state passes itself as the ticker provider and the model keeps a plain reference to it,
    // so the model must not be used after the state is gone.
    model_ = createModel(context(), [this] { return std::make_shared<AdminModel>(*this); });
    // Registering dereferences tabController, so the model has to be initialised by this point.
    // The empty setState changes no field and just asks for a rebuild.
    listener_ = model_->tabController->addListener([this] { safeSetState(*this, [] {}); });
  }

  void dispose() override {
    // This must come before the model's dispose, which nulls the controller that the removal goes
    // through.
    if (listener_) model_->tabController->removeListener(*listener_);
    model_->dispose();
    State::dispose();
  }

  Widget build(BuildContext& context) override {
    BuildContext* ctx = &context;
    const auto& theme = WexloomTheme::of(context);
    return Scaffold({
        .appBar = BaltruneAppBar({
            .title = "Administration",
            .leading = IconButton({.key = ValueKey("admin-back"),
                                   .onPressed =
                                       [ctx] {
                                         // With no page beneath this one, as when the app starts
                                         // at this route, a pop has nowhere to land, so the button
                                         // goes to the settings route.
                                         if (Navigator::canPop(*ctx))
                                           Navigator::pop(*ctx);
                                         else
                                           Router::of(*ctx).go("/settings");
                                       },
                                   .tooltip = "Back",
                                   .child = Icon(Icons::arrow_back)}),
        }),
        .body = Column({
            .crossAxisAlignment = CrossAxisAlignment::stretch,
            .children = {TabBar({.key = ValueKey("admin-tabs"),
                                 .controller = model_->tabController,
                                 .tabs = {{.text = "Users"},
                                          {.text = "Schedule"},
                                          {.text = "Groups"},
                                          {.text = "Reporting"}},
                                 .labelColor = theme.primaryText()}),
                         Expanded({.child = TabBarView({
                                       .controller = model_->tabController,
                                       .children = {make<AdminUsersTab>(widget().usersTab),
                                                    make<AdminScheduleTab>(),
                                                    Center(Text("Groups — configure in Settings",
                                                                {.key = ValueKey("admin-groups"),
                                                                 .style = theme.bodyLarge()})),
                                                    AdminReportingTab()},
                                   })})},
        }),
    });
  }

 private:
  std::shared_ptr<AdminModel> model_;
  std::optional<base::Listenable::ListenerId> listener_;
};

}  // namespace

AdminWidget::AdminWidget(AdminUsersTabActions usersTab, ui::Key key)
    : StatefulWidget(std::move(key)), usersTab(std::move(usersTab)) {}

std::shared_ptr<ui::StateBase> AdminWidget::createState() const {
  return std::make_shared<AdminWidgetState>();
}

}  // namespace app
