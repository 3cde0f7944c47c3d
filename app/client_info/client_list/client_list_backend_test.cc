// The client list open while clients come in from a CSV file on the local backend: the import's
// clients notice makes the list read the device again, without leaving it.
#include <gtest/gtest.h>

#include <string>

#include "app/client_info/client_list/client_list_widget.h"
#include "app/l10n/app_localizations.h"
#include "app/services/foundation/app_state.h"
#include "app/services/import/client_import_service.h"
#include "app/services/import/import_backend_fixture.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/scaffold.h"

namespace app {
namespace {

using namespace ui;
using supabase::testing::wait;

class ClientListImportTest : public testing::ImportBackendTest {
 protected:
  ClientListImportTest()
      : ImportBackendTest({.tag = "client-list-import", .organization = "List Import"}) {}
  void SetUp() override {
    ImportBackendTest::SetUp();
    ClientListServices::overrides().canEditClients = [] { return true; };
    // No pull: what the list shows comes from the device alone.
    WxAppState::instance().isOnline = false;
  }
  void TearDown() override {
    ClientListServices::overrides() = {};
    ImportBackendTest::TearDown();
  }
};

TEST_F(ClientListImportTest, ClientsImportedWhileTheListIsOpenAppearInIt) {
  if (IsSkipped()) return;
  WidgetTester t;
  t.pumpWidget(App({.localizationsDelegates = AppLocalizations::delegates(),
                    .home = Scaffold({.body = std::make_shared<ClientListWidget>()})}));
  t.pumpAndSettle();
  ASSERT_TRUE(t.exists(find::text("No clients yet.")));

  const ClientImportResult result =
      wait(ClientImportService::instance().importRows(CsvParseUtils::parse(
          "first_name,last_name,phone\nAda,Moss,5550001111\nBo,Reyes,5550002222\n")));
  ASSERT_EQ(result.imported, 2);
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(find::text("No clients yet.")));
  EXPECT_TRUE(t.exists(find::textContaining("Ada")));
  EXPECT_TRUE(t.exists(find::textContaining("Bo")));
}

}  // namespace
}  // namespace app
