// The communication card and the post-call sheet drawn by the GTK renderer under the test X
// server, in the app's light and dark themes, saved as PNG files under build/dev/shots/ for a
// developer to look at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

#include "app/l10n/app_localizations.h"
#include "app/services/call_tracking/call_tracking_service.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/client_communication_bar.h"
#include "app/widgets/post_call_log_sheet.h"
#include "app/widgets/sms_composer_launcher.h"
#include "base/future.h"
#include "base/testing/build_paths.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/widgets/material.h"

namespace app {
namespace {

using namespace ui;

// The state of the card, found from its number's text: the view the text button would hand on.
StateBase* cardState(Element& root) {
  // Stays null until the first element with this key is met, then keeps that one.
  Element* phone = nullptr;
  // Depth-first search. It is a named std::function because the lambda has to pass itself to
  // visitChildren, and the check on phone stops further descent once there is a match.
  std::function<void(Element&)> walk = [&](Element& e) {
    if (!phone && e.widget()->key() == ValueKey("communication-phone")) phone = &e;
    if (!phone) e.visitChildren(walk);
  };
  walk(root);
  StateBase* found = nullptr;
  if (phone)
    phone->visitAncestors([&](Element& e) {
      if (auto* se = dynamic_cast<StatefulElement*>(&e)) found = se->state();
      return !found;
    });
  return found;
}

// The folder comes from a macro that the build has to define.
std::string out(const std::string& file) {
  return ui::testing::shotPath(base::testing::buildPath(CLIENT_COMMUNICATION_SHOTS_DIR), file);
}

TEST(ClientCommunicationGuiTest, TheCardAndThePostCallSheetInLightAndDark) {
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  // gtk_init_check reports a missing display by returning false, where gtk_init would end the
  // process, so the test can fail with a hint about how to run it.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string name = b == Brightness::dark ? "dark" : "light";
    SCOPED_TRACE(name);
    GlobalKey<NavigatorState> navigator;
    // Builds a new tree on each call, one per picture. Both themes are handed over and themeMode
    // picks one; the scaffold's background is taken directly from the matching theme.
    auto app = [&] {
      const auto& theme = WexloomTheme::forBrightness(b);
      return App(
          {.navigatorKey = navigator,
           .theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
           .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
           .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
           .localizationsDelegates = AppLocalizations::delegates(),
           .home = Scaffold(
               {.body = Padding(
                    {.padding = EdgeInsets::all(20),
                     .child = Column(
                         {.children = {ClientCommunicationBar(
                              {.clientId = 7, .phone = "5550100199", .clientName = "Ann Lee"})}})}),
                .backgroundColor = theme.primaryBackground()})});
    };
    auto card =
        ui::testing::capture(app(), out("client-communication-" + name + ".png"), {720, 480});
    // A blank picture holds a single colour, so this low bound catches a failed drawing. It does
    // not check the layout or the texts, which are left to whoever looks at the file.
    EXPECT_GT(card.colours, 8u) << "the picture looks blank or flat";

    // Dialled 200 seconds ago, so the sheet has a real elapsed time to work from.
    auto call = std::make_shared<const PendingCall>(
        PendingCall{.phone = "555-010-0199",
                    .clientName = "Ann Lee",
                    .dialedAt = base::DateTime::now().subtract(std::chrono::seconds(200))});
    // The callback runs on the mounted app, which is what gives the navigator key a context to
    // dereference. Nothing closes the sheet here, so its future is not awaited.
    auto sheet = ui::testing::capture(
        app(), out("post-call-sheet-" + name + ".png"), {720, 720}, [&](Element&) {
          base::unawaited(PostCallLogSheet::show(*navigator.currentContext(), call));
        });
    EXPECT_GT(sheet.colours, 8u) << "the picture looks blank or flat";

    auto draft = ui::testing::capture(app(), out("sms-draft-dialog-" + name + ".png"), {720, 720},
                                      [&](Element& root) {
                                        // The composer needs a context inside the app, and the
                                        // card's state serves as one. A failed ASSERT leaves just
                                        // this lambda; the colour check below still runs.
                                        auto* card = cardState(root);
                                        ASSERT_NE(card, nullptr);
                                        base::unawaited(SmsComposerLauncher::composeAndOpen(
                                            *card, std::string("Ann Lee"),
                                            std::string("5550100199"),
                                            std::string("On my way — be there shortly.")));
                                      });
    EXPECT_GT(draft.colours, 8u) << "the picture looks blank or flat";
  }
}

}  // namespace
}  // namespace app
