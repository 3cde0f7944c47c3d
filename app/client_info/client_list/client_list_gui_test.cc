// The client list drawn by the GTK renderer under the test X server, light and dark, at the widths
// either side of the phone layout, with clients and empty, saved as PNG files (BALTRUNE_SHOTS_DIR,
// else build/dev/shots) for a developer to look at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "app/client_info/client_list/client_list_widget.h"
#include "app/l10n/app_localizations.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/testing/build_paths.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/widgets/app.h"

namespace app {
namespace {

using namespace ui;

std::string out(const std::string& file) {
  return ui::testing::shotPath(base::testing::buildPath(SHOTS_DIR), file);
}

// Builds a row without a database. Only the last name and company turn an empty string into SQL
// null; the first name stays an empty string, so client 4 below has an empty first name and null
// for the other two.
GetClientsRow row(std::int64_t id, const std::string& clientId, const std::string& first,
                  const std::string& last, const std::string& company) {
  auto text = [](const std::string& v) { return v.empty() ? sqlite::Value(nullptr) : sqlite::Value(v); };
  return GetClientsRow(sqlite::Row({{"id", sqlite::Value(id)},
                                    {"client_id", sqlite::Value(clientId)},
                                    {"first_name", sqlite::Value(first)},
                                    {"last_name", text(last)},
                                    {"company_name", text(company)}}));
}

TEST(ClientListGuiTest, ListAndEmptyListInLightAndDark) {
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  // Without a display there is nothing to draw on, so the test stops here, before any override is
  // set.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  // The four rows are a company with no person, a person with no company, a very long company
  // name, and a client with no name at all.
  const std::vector<GetClientsRow> clients = {
      row(1, "cli_a", "", "", "Harbor Dental"),
      row(2, "cli_b", "Rita", "Okafor", ""),
      row(3, "cli_c", "Tom", "Becker", "Becker & Sons Heating, Cooling and Plumbing of Greater "
                                       "Springfield County"),
      row(4, "cli_d", "", "", ""),
  };
  for (bool empty : {false, true}) {
    // The list copies the overrides when its state starts, so they are set before each App is
    // built. This one holds clients by reference and must not outlive the test body.
    ClientListServices::overrides().loadClients = [&clients, empty](std::string) {
      return base::Future<std::vector<GetClientsRow>>::ready(
          empty ? std::vector<GetClientsRow>{} : clients);
    };
    // Editing is allowed so that both the floating button and the empty list's own button are
    // drawn.
    ClientListServices::overrides().canEditClients = [] { return true; };
    for (double width : {766.0, 767.0}) {
      for (Brightness b : {Brightness::light, Brightness::dark}) {
        // For the empty list at 766 in dark mode this gives client-list-empty-766-dark.
        const std::string name = std::string(empty ? "client-list-empty-" : "client-list-") +
                                 std::to_string(static_cast<int>(width)) +
                                 (b == Brightness::dark ? "-dark" : "-light");
        SCOPED_TRACE(name);
        // Both themes are handed over each time and themeMode alone picks the one drawn.
        auto shot = ui::testing::capture(
            App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
                 .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
                 .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
                 .localizationsDelegates = AppLocalizations::delegates(),
                 .home = make<ClientListWidget>()}),
            out(name + ".png"), {width, 720});
        EXPECT_GT(shot.width, 0);
        EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
      }
    }
  }
  // Drops the lambda that refers to the local clients vector before that vector is destroyed.
  ClientListServices::overrides() = {};
}

}  // namespace
}  // namespace app
