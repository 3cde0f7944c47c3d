// The Apple Photos screen headless: what it says and that back leaves it.
#include "app/auth/photos/apple_photos_connect_screen.h"

#include <gtest/gtest.h>

#include "app/l10n/app_localizations.h"
#include "base/async.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/material.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;

TEST(ApplePhotosConnectScreenTest, SaysWhereTheStoreWorksAndBackLeavesIt) {
  WidgetTester t;
  t.pumpWidget(App({.localizationsDelegates = AppLocalizations::delegates(),
                    .home = Builder({.builder = [](BuildContext& c) {
                      // The tap handler needs the Builder's context, which lies below the App and
                      // so can find its Navigator. It keeps a pointer because the handler runs
                      // long after this builder has returned.
                      BuildContext* ctx = &c;
                      return Scaffold(
                          {.body = TextButton({.onPressed =
                                                   [ctx] {
                                                     base::unawaited(Navigator::push(
                                                         *ctx, PageRoute([](BuildContext&) {
                                                           return make<ApplePhotosConnectScreen>();
                                                         })));
                                                   },
                                               .child = Text("Open")})});
                    }})}));
  t.tap(find::text("Open"));
  // The pushed page is looked at only after the frames have settled, so the checks do not run in
  // the middle of the route change.
  t.pumpAndSettle();

  EXPECT_TRUE(t.exists(find::text("Apple Photos")));
  EXPECT_TRUE(t.exists(find::text("Apple Photos Storage")));
  EXPECT_EQ(t.count(find::text("BETA")), 3u);  // title, headline, banner
  EXPECT_TRUE(t.exists(find::icon(FontAwesome::apple.codePoint)));
  EXPECT_TRUE(t.exists(find::text(kApplePhotosAvailability)));
  // No control but the way back.
  EXPECT_FALSE(t.exists(find::byKind("TextField")));
  EXPECT_FALSE(t.exists(find::byKind("Switch")));

  t.tap(find::icon(Icons::arrow_back.codePoint));
  t.pumpAndSettle();
  // Finding the first page again is not enough by itself, so the next check makes sure that the
  // pushed page is gone as well.
  EXPECT_TRUE(t.exists(find::text("Open")));
  EXPECT_FALSE(t.exists(find::text("Apple Photos Storage")));
}

}  // namespace
}  // namespace app
