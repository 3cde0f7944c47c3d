// The activity card drawn by the GTK renderer under the test X server, in the app's light and
// dark themes, expanded with one row of every kind, saved as PNG files under build/dev/shots/ for
// a developer to look at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/l10n/app_localizations.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/client_activity_timeline_card.h"
#include "base/future.h"
#include "base/testing/build_paths.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/widgets/material.h"
#include "engine/widgets/scroll.h"

namespace app {
namespace {

using namespace ui;
using base::DateTime;

// The folder is created on each call. create_directories accepts one that already exists, so
// calling this twice for one picture is harmless.
std::string out(const std::string& file) {
  const std::string folder = base::testing::buildPath(CLIENT_ACTIVITY_SHOTS_DIR);
  std::filesystem::create_directories(folder);
  return folder + "/" + file;
}

// The rows go to the card as they stand, without passing through activityItemFromRow or
// newestActivity. They are therefore already written in display form ("Q-7 · $1235"), newest
// first, with the undated agreement last. The long call body shows how the card lays out text
// wider than one line.
std::vector<ActivityItem> everyKind() {
  return {
      {.at = DateTime::utc(2026, 3, 9, 15, 4),
       .kind = ActivityKind::smsIn,
       .body = "Running 10 minutes late, sorry!"},
      {.at = DateTime::utc(2026, 3, 9, 14, 0),
       .kind = ActivityKind::smsOut,
       .body = "On my way — be there shortly."},
      {.at = DateTime::utc(2026, 3, 8, 17, 30),
       .kind = ActivityKind::call,
       .status = "inbound",
       .minutes = 6,
       .body = "Asked whether the quote covers the second bathroom and the shut-off valve in the "
               "crawl space, and when the crew could start · 555-0142"},
      {.at = DateTime::utc(2026, 3, 7, 16, 0), .kind = ActivityKind::review, .body = "sms"},
      {.at = DateTime::utc(2026, 3, 6, 20, 7),
       .kind = ActivityKind::quote,
       .status = "accepted",
       .body = "Q-7 · $1235"},
      {.at = DateTime::utc(2026, 3, 5, 18, 0),
       .kind = ActivityKind::job,
       .status = "in_progress",
       .body = "J-12 · Pump repair"},
      {.at = DateTime::utc(2026, 3, 4, 13, 0),
       .kind = ActivityKind::booking,
       .status = "pending",
       .body = "Drain cleaning · 2026-04-01"},
      {.at = std::nullopt,
       .kind = ActivityKind::agreement,
       .status = "active",
       .body = "Lawn care · biweekly"},
  };
}

TEST(ClientActivityTimelineGuiTest, TheExpandedCardInLightAndDark) {
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  // gtk_init_check returns false when there is no display, where gtk_init would end the process.
  // The assertion then stops the test before anything is drawn.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string name = b == Brightness::dark ? "dark" : "light";
    SCOPED_TRACE(name);
    // Used for the scaffold's background alone. The app gets both themes and chooses by themeMode,
    // so this one must be looked up for the same brightness or the page and the card would
    // disagree.
    const auto& theme = WexloomTheme::forBrightness(b);
    auto app =
        App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
             .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
             .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
             .localizationsDelegates = AppLocalizations::delegates(),
             .home = Scaffold(
                 {.body = Padding({.padding = EdgeInsets::all(20),
                                   .child = SingleChildScrollView(
                                       {.child = make<ClientActivityTimelineCard>(
                                            7, ValueKey("card"),
                                            [](std::int64_t) {
                                              // The future is complete from the start, so the card
                                              // gets its rows without a backend. The id passed in
                                              // is ignored.
                                              return base::Future<std::vector<ActivityItem>>::ready(
                                                  everyKind());
                                            })})}),
                  .backgroundColor = theme.primaryBackground()})});
    // The app is moved into the capture, so each brightness builds a new one. The name differs per
    // pass, which keeps the dark picture from overwriting the light one.
    auto shot =
        ui::testing::capture(std::move(app), out("client-activity-" + name + ".png"), {560, 720});
    // A low bar that tells a drawn card from an empty window. Whether the card looks right is left
    // to the person opening the file.
    EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
    EXPECT_TRUE(std::filesystem::exists(out("client-activity-" + name + ".png")));
  }
}

}  // namespace
}  // namespace app
