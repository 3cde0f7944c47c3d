// The activity log drawn by the GTK renderer under the test X server, with an edit opened, in the
// app's light and dark themes, saved as PNG files in the build folder for a developer to look at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "app/admin/audit_log_screen.h"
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
using base::Json;

// AUDIT_LOG_OUTPUT_DIR is a macro that no include here visibly provides, so a build target for
// this test has to define it.
std::string out(const std::string& file) {
  return base::testing::buildPath(AUDIT_LOG_OUTPUT_DIR) + "/" + file;
}

// Both themes go in at each call and only themeMode differs, so a picture shows the theme the app
// itself would pick for that mode.
Widget themed(Brightness brightness, Widget home) {
  return App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
              .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
              .themeMode = brightness == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
              .home = std::move(home)});
}

TEST(AuditLogGuiTest, EntriesInLightAndDark) {
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  std::vector<AuditEntry> entries;
  // The loop takes 7 off before each use, so the four rows fall at 14:33, 14:26, 14:19 and 14:12,
  // newest first like their ids.
  int minute = 40;
  for (const Json& row :
       {Json{{"id", 4},
             {"table_name", "jobs"},
             {"row_id", 1042},
             {"action", "UPDATE"},
             {"actor_email", "dana@northshop.test"},
             {"changed_fields", {"status", "scheduled_date", "updated_at"}},
             {"old_data", {{"status", "Scheduled"}, {"scheduled_date", "2026-03-05T09:00:00Z"}}},
             {"new_data", {{"status", "In progress"}, {"scheduled_date", "2026-03-06T13:30:00Z"}}}},
        Json{{"id", 3}, {"table_name", "invoices"}, {"row_id", 318}, {"action", "INSERT"},
             {"actor_email", "dana@northshop.test"}},
        Json{{"id", 2}, {"table_name", "clients"}, {"row_id", 77}, {"action", "DELETE"},
             {"actor_id", "5d1c"}},
        Json{{"id", 1}, {"table_name", "estimates"}, {"row_id", 12}, {"action", "UPDATE"},
             {"changed_fields", {"updated_at"}}}}) {
    AuditEntry e = AuditEntry::fromRow(row);
    // The rows carry no time of their own. A fixed local time keeps the subtitles the same from
    // run to run.
    e.time = base::DateTime::local(2026, 3, 5, 14, minute -= 7);
    entries.push_back(std::move(e));
  }
  // The list is captured by copy and handed out as a finished future whatever table is asked for,
  // so the screen has its entries without a service.
  AuditLogScreenActions actions{
      .recent = [entries](std::optional<std::string>) {
        return base::Future<std::vector<AuditEntry>>::ready(entries);
      },
      .canView = [] { return true; }};
  // Opens the job entry by calling its tile's onTap directly. A failed ASSERT returns from this
  // lambda only, which is enough to keep back() off an empty list.
  auto openFirst = [](Element& root) {
    auto tiles = findAll(root, find::ancestor(find::text("dana@northshop.test edited Job #1042"),
                                              find::byKind("ListTile")));
    ASSERT_FALSE(tiles.empty());
    static_cast<RenderElement*>(tiles.back())->propsAs<ListTilePrimitiveProps>()->gestures.onTap();
  };
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string name = b == Brightness::dark ? "dark" : "light";
    SCOPED_TRACE(name);
    // capture is given openFirst along with the window size, so the picture can include the opened
    // entry's old and new values.
    auto shot = ui::testing::capture(themed(b, make<AuditLogScreen>(actions)),
                                     out("audit-log-" + name + ".png"), {900, 640}, openFirst);
    EXPECT_GT(shot.width, 0);
    // The count of distinct colours stands in for looking at the picture: a window with nothing
    // drawn in it would hold very few.
    EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
  }
}

}  // namespace
}  // namespace app
