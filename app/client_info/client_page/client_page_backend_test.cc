// The client page against the local backend, signed in: the client is a local row, so its page
// shows it before any request to the backend is answered.
#include <gtest/gtest.h>

#include "app/backend/sqlite/test_support.h"
#include "app/client_info/client_page/client_info_widget.h"
#include "app/l10n/app_localizations.h"
#include "app/services/testing/owner_backend_test.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "platform/http/testing/rounds_counter.h"

namespace app {
namespace {

using namespace ui;

class ClientPageBackendTest : public testing::OwnerBackendTest {
 protected:
  ClientPageBackendTest() : OwnerBackendTest({.tag = "client-page"}) {}
};

TEST_F(ClientPageBackendTest, ItsClientShowsBeforeAnyRoundOfRequests) {
  testing::ManagedDatabase local;
  local.db()
      .insert(
          "local_clients",
          {{"client_id", "CL-R1"}, {"first_name", "Robin"}, {"last_name", "Reed"}, {"synced", 1}})
      .get();
  http::testing::ClientRounds rounds;
  WidgetTester t;
  t.setWindowSize({1200, 900});
  t.pumpWidget(App({.localizationsDelegates = AppLocalizations::delegates(),
                    .home = make<ClientInfoWidget>(ClientInfoProps{.clientIDInfo = "CL-R1"})}));
  t.pumpUntil([&] { return t.exists(find::textContaining("Robin")); }, "the client's name");
  EXPECT_EQ(rounds.rounds(), 0) << rounds.requests() << " requests";
  t.pumpAndSettle();
}

}  // namespace
}  // namespace app
