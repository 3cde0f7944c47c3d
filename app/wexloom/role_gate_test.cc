/*
 * Runs the gated views and the edit gate in a widget tester against the real access services. The
 * fixture makes the user a technician, whose levels give one area that is hidden, one that can be
 * seen and one that can be edited. One test looks at what gets built and when a change of access
 * takes effect; the other taps a button that calls the gate, then checks its answer and the
 * message.
 */
#include "app/wexloom/role_gate.h"

#include <gtest/gtest.h>

#include "app/l10n/app_localizations.h"
#include "app/services/identity/auth_service.h"
#include "app/services/identity/permission_group_service.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/material.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

class RoleGateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AuthService::instance().setOrganizationContext(
        OrganizationContext{.organizationId = "org-1", .role = "technician"});
  }
  // The services are single shared instances, so both the user's role and the groups set by a test
  // are removed here; otherwise they would carry over into the next test.
  void TearDown() override {
    AuthService::instance().setOrganizationContext(std::nullopt);
    PermissionGroupService::instance().clear();
  }
};

// A technician has the dashboard at none, jobs at view and clients at edit.
TEST_F(RoleGateTest, VisibilityFollowsTheLevelAtBuildTime) {
  struct Case {
    AppArea area;
    bool visible;
    bool editVisible;
  } cases[] = {
      {AppArea::navDashboard, false, false},
      {AppArea::navJobs, true, false},
      {AppArea::navClients, true, true},
  };
  for (const auto& c : cases) {
    ui::WidgetTester tester;
    tester.pumpWidget(ui::Column({.children = {
                                      makeRoleVisible(c.area, ui::Text("seen")),
                                      makeRoleEditVisible(c.area, ui::Text("edited")),
                                  }}));
    EXPECT_EQ(tester.exists(ui::find::text("seen")), c.visible) << appAreaName(c.area);
    EXPECT_EQ(tester.exists(ui::find::text("edited")), c.editVisible) << appAreaName(c.area);
    // Each refused view leaves one empty box. Jobs can be seen but not edited, which gives 0 + 1 =
    // 1; the dashboard gives 2 and clients 0.
    std::size_t empty = (c.visible ? 0 : 1) + (c.editVisible ? 0 : 1);
    ASSERT_EQ(tester.count(ui::find::byKind("SizedBox")), empty) << appAreaName(c.area);
    if (empty > 0) {
      const auto& box = tester.props<ui::SizedBoxProps>(ui::find::byKind("SizedBox").first());
      EXPECT_EQ(box.width, 0);
      EXPECT_EQ(box.height, 0);
    }
    EXPECT_TRUE(tester.takeErrors().empty());
  }

  // A change of access shows at the next build, not before.
  ui::WidgetTester tester;
  // Makes a new widget on each call, so that the second pumpWidget() below builds the gate again.
  auto gated = [] { return makeRoleVisible(AppArea::navDashboard, ui::Text("seen")); };
  tester.pumpWidget(gated());
  PermissionGroup g{.id = "g1", .levels = {{AppArea::navDashboard, AreaAccessLevel::view}}};
  PermissionGroupService::instance().setGroups({g}, g);
  // The group now grants view on the dashboard, yet a plain pump() leaves the old result in place,
  // because the gate does not listen to the service.
  tester.pump();
  EXPECT_FALSE(tester.exists(ui::find::text("seen")));
  tester.pumpWidget(gated());
  EXPECT_TRUE(tester.exists(ui::find::text("seen")));
}

// A page whose button runs the gate and records its answer.
ui::Widget gatePage(AppArea area, std::string label, std::optional<bool>* answer) {
  return ui::Builder({.builder = [=](ui::BuildContext& c) {
    ui::BuildContext* ctx = &c;
    return ui::Scaffold(
        {.body = ui::ElevatedButton({
             .onPressed = [=] { *answer = RecordEditGate::allow(*ctx, area, label); },
             .child = ui::Text("Edit"),
         })});
  }});
}

TEST_F(RoleGateTest, AllowTellsTheUserWhenEditingIsNotAllowed) {
  struct Case {
    ui::Locale locale;
    AppArea area;
    std::string label;
    std::optional<std::string> snack;  // none: allowed, nothing shown
  } cases[] = {
      {{"en", "US"},
       AppArea::navJobs,
       "",
       "Editing this record requires permission from an admin for your group."},
      {{"en", "US"},
       AppArea::navJobs,
       "jobs",
       "Editing jobs requires permission from an admin for your group."},
      {{"es", "ES"},
       AppArea::navJobs,
       "",
       "Editar este registro requiere permiso de un administrador para tu grupo."},
      {{"en", "US"}, AppArea::navClients, "clients", std::nullopt},
  };
  for (const auto& c : cases) {
    ui::WidgetTester tester;
    std::optional<bool> answer;
    tester.pumpWidget(ui::App({.locale = c.locale,
                               .localizationsDelegates = AppLocalizations::delegates(),
                               .home = gatePage(c.area, c.label, &answer)}));
    tester.tap(ui::find::text("Edit"));
    ASSERT_TRUE(answer.has_value());
    // A case without an expected message is one where editing is allowed, so the answer must be
    // the opposite of having a message.
    EXPECT_EQ(*answer, !c.snack) << c.label;
    if (c.snack)
      EXPECT_TRUE(tester.exists(ui::find::text(*c.snack))) << *c.snack;
    else
      EXPECT_FALSE(tester.exists(ui::find::byKind("SnackBar")));
    EXPECT_TRUE(tester.takeErrors().empty());
  }
  EXPECT_TRUE(RecordEditGate::canEdit(AppArea::navClients));
  EXPECT_FALSE(RecordEditGate::canEdit(AppArea::navJobs));
}

}  // namespace
}  // namespace app
