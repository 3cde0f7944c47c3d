// The administration screen's people tab (as an admin and as a member) and the invitation page
// (signed out and signed in) drawn by the GTK renderer under the test X server, in the app's
// light and dark themes, saved as PNG files in the build folder for a developer to look at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "app/admin/accept_invite_screen.h"
#include "app/admin/admin_widget.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/testing/build_paths.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/widgets/material.h"

namespace app {
namespace {

using namespace ui;
using base::Json;

// Takes a bare file name; the directory is resolved through buildPath() on each call.
std::string out(const std::string& file) {
  return base::testing::buildPath(ADMIN_MEMBERS_OUTPUT_DIR) + "/" + file;
}

// App gets both themes and themeMode chooses between them, so the dark picture goes through the
// same selection as a real dark mode. The mode is set outright, which keeps the desktop's own
// preference out of the result.
Widget themed(Brightness brightness, Widget home) {
  return App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
              .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
              .themeMode = brightness == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
              .home = std::move(home)});
}

// Wraps a value in a future that is already complete, so the actions below answer without a wait.
// T is deduced from the argument, which is why a caller passes a full std::optional<std::string>
// and not a bare literal.
template <typename T>
base::Future<T> ready(T value) {
  return base::Future<T>::ready(std::move(value));
}

// The admin flag changes three things together: whether the user may manage, who the current user
// is (u1, the owner, or u2, the technician) and whether a fourth member is listed.
AdminUsersTabActions people(bool admin) {
  std::vector<Json> members = {
      {{"id", "m1"}, {"user_id", "u1"}, {"role", "owner"}},
      {{"id", "m2"}, {"user_id", "u2"}, {"role", "technician"}},
      {{"id", "m3"}, {"user_id", "u3"}, {"role", "admin"}},
  };
  // The admin's picture leaves room for the open invitations below the members.
  if (!admin)
    members.push_back(
        {{"id", "m4"}, {"user_id", "4f0c2a9e-77aa-4b1e-9c0d-5be1d2c3a4f5"}, {"role", "member"}});
  // u2 has a full_name but no display_name, and the fourth member has no profile at all, so the
  // pictures cover rows with different sources for a name.
  const std::vector<Json> profiles = {
      {{"id", "u1"}, {"email", "dana@northfab.example"}, {"display_name", "Dana Ortiz"}},
      {{"id", "u2"}, {"email", "luis@northfab.example"}, {"full_name", "Luis Mendez"}},
      {{"id", "u3"}, {"email", "kim@northfab.example"}, {"display_name", "Kim Park"}},
  };
  // Only u2 has a technician row. Its id, 11, is the key used by allowedLocations below, while
  // members and profiles are joined on user_id.
  const std::vector<Json> technicians = {
      {{"id", 11},
       {"user_id", "u2"},
       {"full_name", "Luis Mendez"},
       {"is_active", true},
       {"home_organization_location_id", 1}},
  };
  // South Yard has no code, so a site label without one is drawn as well.
  const std::vector<Json> sites = {{{"id", 1}, {"name", "North Shop"}, {"code", "NTH"}},
                                   {{"id", 2}, {"name", "South Yard"}},
                                   {{"id", 3}, {"name", "West Lot"}, {"code", "WST"}}};
  const std::vector<Json> invites = {
      {{"id", "i1"},
       {"email", "sam@northfab.example"},
       {"role", "technician"},
       {"expires_at", "2026-12-22T18:00:00Z"}},
  };
  // The lambdas capture their vectors by copy because the returned actions outlive this function's
  // locals.
  return {
      .organizationId = [] { return std::optional<std::string>("org"); },
      .canManage = [admin] { return admin; },
      .currentUserId = [admin] { return std::optional<std::string>(admin ? "u1" : "u2"); },
      .members =
          [members](std::string) {
            // The range constructor turns each Json row into its typed row; the technicians and
            // locations below are converted the same way.
            return ready(std::vector<OrganizationMembersRow>(members.begin(), members.end()));
          },
      .profiles = [profiles](std::vector<std::string>) { return ready(profiles); },
      .technicians =
          [technicians](std::string, std::vector<std::string>) {
            return ready(std::vector<TechniciansRow>(technicians.begin(), technicians.end()));
          },
      .pendingInvites = [invites] { return ready(invites); },
      .locations =
          [sites] {
            return ready(std::vector<OrganizationLocationsRow>(sites.begin(), sites.end()));
          },
      .allowedLocations =
          [](std::vector<std::int64_t>) {
            // Technician 11 has site 1 as home and site 2 in the allowed set, so the two differ in
            // the picture.
            return ready(std::map<std::int64_t, std::set<std::int64_t>>{{11, {2}}});
          },
  };
}

TEST(AdminMembersGuiTest, ThePeopleTabAndTheInvitationPageInLightAndDark) {
  // Done before anything is drawn, so the text is set in the app's own fonts.
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  // Without a display no picture can be taken, so the test stops here instead of failing once for
  // each shot.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string name = b == Brightness::dark ? "dark" : "light";
    SCOPED_TRACE(name);
    // One picture to take. The default size suits three of them; the admin's people tab is 1060
    // high to fit the invitations under the members. The signed-out page leaves accept empty,
    // which is fine since nothing starts while signed out. The signed-in page is refused at once,
    // so its picture shows a message and the accept button instead of a spinner.
    struct Shot {
      std::string file;
      Widget screen;
      Size size = {1000, 900};
    } shots[] = {
        {"admin-users-admin-", make<AdminWidget>(people(true)), {1000, 1060}},
        {"admin-users-member-", make<AdminWidget>(people(false))},
        {"accept-invite-signed-out-",
         make<AcceptInviteScreen>("tok", AcceptInviteActions{.signedIn = [] { return false; }})},
        {"accept-invite-signed-in-",
         make<AcceptInviteScreen>(
             "tok",
             AcceptInviteActions{.signedIn = [] { return true; },
                                 .accept =
                                     [](std::string) {
                                       return ready(std::optional<std::string>(
                                           "This invitation has expired. Ask for a new one."));
                                     }})},
    };
    for (auto& s : shots) {
      SCOPED_TRACE(s.file);
      // The theme name completes the file name, as in accept-invite-signed-in-dark.png, so the two
      // rounds do not overwrite each other.
      auto shot = ui::testing::capture(themed(b, s.screen), out(s.file + name + ".png"), s.size);
      EXPECT_GT(shot.width, 0);
      // No reference image is compared. More than eight colours only shows that something was
      // drawn; how it looks is left to the developer.
      EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
    }
  }
}

}  // namespace
}  // namespace app
