// The archived clients screen, a client's contacts with the archive button, and the add-contact
// screen drawn by the GTK renderer under the test X server, light and dark, saved as PNG files
// (BALTRUNE_SHOTS_DIR, else build/dev/shots) for a developer to look at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "app/client_info/add_client_contact_widget.h"
#include "app/client_info/archived_clients_screen.h"
#include "app/client_info/client_archive_actions.h"
#include "app/client_info/client_contacts_section.h"
#include "app/l10n/app_localizations.h"
#include "app/services/clients/client_service.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/testing/build_paths.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/scaffold.h"

namespace app {
namespace {

using namespace ui;
using base::Json;

// Answers the two list loads of the pictured screens with fixed rows, so neither list reads a
// backend and the pictures show the same people on each run.
class ShownClients : public ClientService {
 public:
  base::Future<std::vector<ClientsRow>> listArchivedClients() override {
    std::vector<ClientsRow> rows;
    // The rows go from full to bare: company, person, phone and email, then a person with a phone,
    // then no name or contact details at all, to show how a tile looks as its texts fall away. The
    // ids lie just above 2147483647, the largest signed 32-bit number, so they need the 64-bit id
    // type.
    for (const Json& r : std::vector<Json>{
             {{"id", 2147483901}, {"client_id", "cli_a"}, {"organization_id", "o"},
              {"company_name", "Harbor Dental"}, {"first_name", "Rita"}, {"last_name", "Okafor"},
              {"phone", "(555) 201-7788"}, {"email", "rita@harbordental.test"}},
             {{"id", 2147483902}, {"client_id", "cli_b"}, {"organization_id", "o"},
              {"first_name", "Tom"}, {"last_name", "Becker"}, {"phone", "(555) 330-1200"}},
             {{"id", 2147483903}, {"client_id", "cli_c"}, {"organization_id", "o"}},
         })
      rows.emplace_back(r);
    co_return rows;
  }
  // The client id is ignored, so the section shows the same two people whichever client it is
  // given.
  base::Future<std::vector<ClientContactsRow>> getContactsForClient(std::int64_t) override {
    std::vector<ClientContactsRow> rows;
    // One contact has an email and no phone, the other a phone and no email, so the detail line is
    // drawn with different parts left out.
    for (const Json& r : std::vector<Json>{
             {{"id", 1}, {"name", "Ana Ruiz"}, {"organization_id", "o"}, {"role", "Billing"},
              {"email", "ana@harbordental.test"}},
             {{"id", 2}, {"name", "Marc Dubois"}, {"organization_id", "o"},
              {"role", "Site manager"}, {"phone", "(555) 201-7790"}},
         })
      rows.emplace_back(r);
    co_return rows;
  }
};

// Adds no extension of its own, so the caller passes the whole file name.
std::string out(const std::string& file) {
  return ui::testing::shotPath(base::testing::buildPath(SHOTS_DIR), file);
}

TEST(ClientInfoGuiTest, ScreensInLightAndDark) {
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  // Unlike gtk_init, gtk_init_check returns false when no display can be opened instead of ending
  // the process, so the test can stop here with a hint.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  // Declared before the shots because their lambdas hold it by reference and hand its address to
  // the widgets, so it has to outlive both.
  ShownClients service;
  struct Shot {
    std::string name;
    // A function and not a ready widget, so the light and the dark pass each build their own tree.
    std::function<Widget()> screen;
  };
  const std::vector<Shot> shots = {
      {"archived-clients", [&] { return make<ArchivedClientsScreen>(&service); }},
      {"client-contacts",
       [&] {
         return Scaffold({.body = Padding({
                              .padding = EdgeInsets::all(16),
                              .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                               .spacing = 16,
                                               .children = {make<ClientContactsSection>(
                                                                7, false, &service),
                                                            make<ClientArchiveActions>(
                                                                7, "cli_a", &service)}}),
                          })});
       }},
      {"add-client-contact",
       [&] { return make<AddClientContactWidget>(AddClientContactArgs{.clientContactID = 7}, &service); }},
  };
  for (const Shot& s : shots) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
      // Three screens in two brightnesses give six files, such as "archived-clients-dark.png".
      const std::string name = s.name + (b == Brightness::dark ? "-dark" : "-light");
      SCOPED_TRACE(name);
      // Both themes are passed each time and themeMode picks one explicitly, so the desktop's own
      // setting does not decide which picture comes out.
      auto shot = ui::testing::capture(
          App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
               .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
               .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
               .localizationsDelegates = AppLocalizations::delegates(),
               .home = s.screen()}),
          out(name + ".png"), {700, 760});
      EXPECT_GT(shot.width, 0);
      // A blank page has very few colours, so more than 8 is a cheap sign that something was
      // drawn. There is no stored picture to compare with, and a failure here still lets the
      // remaining shots be taken.
      EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
    }
  }
}

}  // namespace
}  // namespace app
