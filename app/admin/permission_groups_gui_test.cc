// The permission groups list and the editor of one group drawn by the GTK renderer under the test
// X server, in the app's light and dark themes, saved as PNG files in the build folder for a
// developer to look at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <string>

#include "app/admin/permission_groups_screen.h"
#include "app/services/identity/auth_service.h"
#include "app/services/identity/permission_group_templates.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/testing/build_paths.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/testing/finders.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/material.h"

namespace app {
namespace {

using namespace ui;

// The folder comes from a macro defined by the build, resolved against the build tree.
std::string out(const std::string& file) {
  return base::testing::buildPath(PERMISSION_GROUPS_OUTPUT_DIR) + "/" + file;
}

Widget themed(Brightness brightness, Widget home) {
  return App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
              .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
              .themeMode = brightness == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
              .home = std::move(home)});
}

TEST(PermissionGroupsGuiTest, TheListAndTheEditorInLightAndDark) {
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  // Without a display nothing can be drawn, so the test stops here, before it touches the shared
  // AuthService.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  // The service is one instance for the whole process, so the context set here is taken back at
  // the end of the test.
  AuthService::instance().setOrganizationContext(
      OrganizationContext{.organizationId = "org-1", .role = "owner"});
  std::vector<PermissionGroup> groups;
  int id = 0;
  for (const auto& t : PermissionGroupTemplates::core()) {
    PermissionGroup g = t.toGroup("org-1");
    // The counter is raised before use, so the ids run g1, g2 and so on, distinct from "g-yard"
    // below.
    g.id = "g" + std::to_string(++id);
    groups.push_back(std::move(g));
  }
  // A group with levels of its own, shown next to those made from the templates.
  groups.push_back({.id = "g-yard",
                    .organizationId = "org-1",
                    .name = "Yard crew",
                    .description = "Loads trucks and counts stock",
                    .baseRole = "member",
                    .levels = {{AppArea::inventoryOps, AreaAccessLevel::edit},
                               {AppArea::cycleCount, AreaAccessLevel::edit},
                               {AppArea::navJobs, AreaAccessLevel::view}}});
  std::sort(groups.begin(), groups.end(),
            [](const auto& a, const auto& b) { return a.name < b.name; });
  // The lambda copies the groups when it is created, so the sorting has to come first.
  PermissionGroupsActions actions{
      .list = [groups] { return base::Future<std::vector<PermissionGroup>>::ready(groups); }};
  // Opens the editor by calling the tap handler of the tile directly, with no pointer event. The
  // assertion inside leaves only this lambda, and the capture then goes on with the list still
  // showing.
  auto openFieldTechnician = [](Element& root) {
    auto tiles =
        findAll(root, find::ancestor(find::text("Field Technician"), find::byKind("ListTile")));
    ASSERT_FALSE(tiles.empty());
    static_cast<RenderElement*>(tiles.back())->propsAs<ListTilePrimitiveProps>()->gestures.onTap();
  };
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string name = b == Brightness::dark ? "dark" : "light";
    SCOPED_TRACE(name);
    for (bool editor : {false, true}) {
      // The editor gets a window 2100 high in place of 760 to fit more of its length. The list
      // needs no preparation and passes an empty function.
      auto shot = ui::testing::capture(
          themed(b, make<PermissionGroupsScreen>(actions)),
          out(std::string(editor ? "permission-group-editor-" : "permission-groups-") + name +
              ".png"),
          editor ? Size{1000, 2100} : Size{1000, 760},
          editor ? std::function<void(Element&)>(openFieldTechnician) : nullptr);
      EXPECT_GT(shot.width, 0);
      // A picture of one flat colour would still have a width, so the number of colours is checked
      // too.
      EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
    }
  }
  AuthService::instance().setOrganizationContext(std::nullopt);
}

}  // namespace
}  // namespace app
