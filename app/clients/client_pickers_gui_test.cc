// The two client pickers, the place editor and the client's notes drawn by the GTK renderer under the test X
// server, in the app's light and dark themes, saved as PNG files (in BALTRUNE_SHOTS_DIR when set,
// else the build's shots folder) for a developer to look at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "app/backend/sqlite/test_support.h"
#include "app/clients/client_locations_section.h"
#include "app/clients/client_multi_picker.h"
#include "app/clients/client_selector_sheet.h"
#include "app/l10n/app_localizations.h"
#include "app/services/identity/auth_service.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/client_notes_section.h"
#include "base/async.h"
#include "base/testing/build_paths.h"
#include "engine/core/builders.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/testing/finders.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/material.h"
#include "engine/widgets/scaffold.h"

namespace app {
namespace {

using namespace ui;

std::string out(const std::string& file) {
  return ui::testing::shotPath(base::testing::buildPath(CLIENT_PICKERS_OUTPUT_DIR), file);
}

// Both themes are always supplied and the mode is set outright, so the picture does not depend on
// the desktop's own setting.
Widget themed(Brightness brightness, Widget home) {
  return App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
              .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
              .themeMode = brightness == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
              .localizationsDelegates = AppLocalizations::delegates(),
              .home = std::move(home)});
}

// Client data is put in place first, both in the local database and behind the multi-picker's
// loader; then each screen is drawn once per theme.
TEST(ClientPickersGuiTest, PickersAndNotesInLightAndDark) {
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  // Unlike gtk_init, this returns false when no display can be opened, so the test fails with a
  // hint and the process does not exit.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  testing::ManagedDatabase local;
  struct Seed {
    const char *id, *first, *last, *company, *phone, *email;
  };
  // The clients differ in which fields are filled, so rows with and without a company, phone or
  // e-mail all get drawn; one name starts with a letter outside ASCII.
  for (const Seed& c : std::vector<Seed>{
           {"C1", "Ann", "Lee", "", "(555) 010-0199", ""},
           {"C2", "Bob", "Marsh", "Bob's Tires", "", "bob@tires.test"},
           {"C3", "Carmen", "Ortiz", "", "", "carmen@mail.test"},
           {"C4", "Dale", "", "Dale & Sons HVAC", "(602) 555-0142", ""},
           {"C5", "Élodie", "Martin", "", "(480) 555-0117", "elodie@mail.test"},
       }) {
    // An empty string in the table above stands for an absent value and is stored as NULL.
    // first_name does not go through this, so each seed needs one.
    auto text = [](const char* v) { return *v ? sqlite::Value(v) : sqlite::Value(nullptr); };
    // The get() waits for the insert, so each row is stored before the next one and before
    // anything is drawn.
    local.db()
        .insert("local_clients", {{"client_id", c.id},
                                  {"first_name", c.first},
                                  {"last_name", text(c.last)},
                                  {"company_name", text(c.company)},
                                  {"phone", text(c.phone)},
                                  {"email", text(c.email)},
                                  {"synced", 1}})
        .get();
  }
  // The multi-picker reads no clients without an organization, and its picture would show only the
  // empty message.
  AuthService::instance().setOrganizationContext(
      OrganizationContext{.organizationId = "org-1", .role = "owner"});
  ClientMultiPickerServices::overrides().loadClients = [](std::string) {
    auto row = [](std::int64_t id, base::Json company, base::Json first, base::Json last,
                  base::Json email) {
      return ClientsRow(base::Json{{"id", id},
                                   {"company_name", company},
                                   {"first_name", first},
                                   {"last_name", last},
                                   {"email", email}});
    };
    // The future is complete from the start, so no step is needed between opening the sheet and
    // drawing its rows. Client 14 has no name and a blank e-mail, which gives "Client #14" with
    // the note about skipping; 12 has a name but no e-mail.
    return base::Future<std::vector<ClientsRow>>::ready(std::vector<ClientsRow>{
        row(11, "Acme Plumbing", "Al", "Ruiz", "al@acme.test"),
        row(12, "Birch Dental", nullptr, nullptr, nullptr),
        row(13, nullptr, "Cara", "Quinn", "cara@mail.test"),
        row(14, nullptr, nullptr, nullptr, "  "),
    });
  };

  // An entry either has an open function, run over an empty page, or leaves it empty and supplies
  // the page to draw.
  const struct {
    const char* file;
    std::function<void(BuildContext&)> open;
    Widget page;
    // The place editor draws wider than its 420 box here; at 720 its right side is cut off.
    Size size = {720, 720};
  } screens[] = {
      {"client-selector-sheet",
       [](BuildContext& c) { base::unawaited(ClientSelectorSheet::show(c)); }, Widget()},
      {"client-multi-picker",
       [](BuildContext& c) { base::unawaited(showClientMultiPicker(c, {11, 13})); }, Widget()},
      {"place-editor",
       [](BuildContext& c) {
         // The editor is never closed here, so its result is not awaited; the same goes for the
         // two sheets above.
         base::unawaited(ClientLocationsSection::showEditor(
             c, true,
             {.allowJobOnly = true,
              .existing = ServicePlace{.name = "Cabin",
                                       .street = "12 Pine Ridge Rd",
                                       .city = "Payson",
                                       .state = "AZ",
                                       .zip = "85541",
                                       .note = "Gate by the red barn",
                                       .latitude = 34.2309,
                                       .longitude = -111.3251,
                                       .clientLocationId = 7}}));
       },
       Widget(), Size{1000, 900}},
      {"client-notes-section", {},
       Padding({.padding = EdgeInsets::all(20),
                .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                 .children = {make<ClientNotesSection>(std::string(
                                     "\n  Gate code 4411 — ring twice.\nDog is friendly; "
                                     "leave invoices in the mailbox.\n"))}})})},
  };
  // Two themes by four screens make eight pictures, named after both, such as
  // "place-editor-dark.png".
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string name = b == Brightness::dark ? "dark" : "light";
    for (const auto& s : screens) {
      SCOPED_TRACE(std::string(s.file) + " " + name);
      // The sheets open over an empty page once it shows, from the page's own context.
      Widget body = s.open ? SizedBox({.key = ValueKey("host")}) : s.page;
      // Does nothing for a screen that is a page of its own. It refers to s, which lasts for the
      // whole capture call.
      auto open = [&s](Element& root) {
        if (!s.open) return;
        auto hosts = findAll(root, find::byKey(ValueKey("host")));
        // Inside a lambda this returns from the lambda only: the test is marked as failed, but the
        // capture and the clean-up at the end still run.
        ASSERT_EQ(hosts.size(), 1u);
        s.open(*hosts.front());
      };
      auto shot = ui::testing::capture(themed(b, Scaffold({.body = body})),
                                       out(std::string(s.file) + "-" + name + ".png"), s.size,
                                       open);
      EXPECT_GT(shot.width, 0);
      // Needs at least nine different colours, so a sheet that did not open over its plain page
      // should fail here even though a file was written.
      EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
    }
  }
  // Both settings are process-wide, and this test has no fixture to reset them for whatever runs
  // next.
  ClientMultiPickerServices::overrides() = {};
  AuthService::instance().setOrganizationContext(std::nullopt);
}

}  // namespace
}  // namespace app
