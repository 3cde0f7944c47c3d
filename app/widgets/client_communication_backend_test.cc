// The communication card and the post-call sheet against the local backend, signed in as an
// organization's owner: the stored channel is shown and a new one written; a call placed from
// the card and saved in the sheet is logged at the organization's rate.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/backend/supabase/supa_loom.h"
#include "app/l10n/app_localizations.h"
#include "app/services/call_tracking/call_tracking_service.h"
#include "app/services/identity/auth_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/call_resume_observer.h"
#include "app/widgets/client_communication_bar.h"
#include "app/widgets/post_call_log_sheet.h"
#include "engine/channels/message_hub.h"
#include "engine/channels/method_channel.h"
#include "engine/core/binding.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/material.h"
#include "platform/supabase/testing/backend_env.h"
#include "plugins/url_launcher/url_launcher.h"

namespace app {
namespace {

using namespace ui;
using find::byKey;
using find::text;
using supabase::testing::wait;

// Adds a client and a phone rate to the organization made by the base class, and replaces the
// desktop side of the app's channels so that placing a call opens nothing.
class ClientCommunicationBackendTest : public testing::OwnerBackendTest {
 protected:
  ClientCommunicationBackendTest()
      : OwnerBackendTest({.tag = "comm-owner", .organization = "Talk Co"}) {}

  void SetUp() override {
    OwnerBackendTest::SetUp();
    // A skip or fatal failure inside the base SetUp returns only from that function, so it has to
    // be checked here before org_ is used.
    if (IsSkipped() || HasFatalFailure()) return;
    // The stored channel is 'phone' and not the card's initial "any", so showing it proves that it
    // was read. The id comes back as text and is parsed for use in the props.
    client_ = std::stoll(
        value("insert into public.clients (organization_id, client_id, first_name, phone, "
              "preferred_contact_method) values ($1::uuid, gen_random_uuid()::text, 'Bo', "
              "'555-0142', 'phone') returning id::text",
              {org_}));
    value(
        "update public.organizations set default_phone_rate = 72.5 where id = $1::uuid "
        "returning id::text",
        {org_});
    // Messages from the app now go to hub_. The handler below sits on its platform side and
    // answers true to each launcher call, as if the desktop had opened the number.
    setAppEndpoint(&hub_.app());
    desktop_.setMethodCallHandler(
        [](const MethodCall&) -> base::Future<base::Json> { co_return base::Json(true); });
    // The sheet is opened through navigator_, which show() hands to the App. A test has to call
    // show() before a call can bring up the sheet.
    installPostCallLogSheet(navigator_);
  }
  // Undoes what the test left in process-wide state: the sheet opener, a call still waiting to be
  // logged, and the endpoint pointing into hub_, which is destroyed with the fixture. It also runs
  // when SetUp returned early.
  void TearDown() override {
    setPostCallSheetOpener({});
    CallTrackingService::instance().consumePending();
    setAppEndpoint(nullptr);
    OwnerBackendTest::TearDown();
  }

  void show(WidgetTester& t) {
    t.pumpWidget(App(
        {.navigatorKey = navigator_,
         .theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
         .localizationsDelegates = AppLocalizations::delegates(),
         .home = Scaffold({.body = ClientCommunicationBar(
                               {.clientId = client_, .phone = "555-0142", .clientName = "Bo"})}),
         .builder = [](BuildContext&, Widget navigator) {
           // Wrapping the navigator puts the observer above the routes, so it stays in place while
           // the sheet opens and closes.
           return CallResumeObserver({.child = std::move(navigator)});
         }}));
  }

  // Declared before desktop_, whose initializer takes a pointer into it.
  MessageHub hub_;
  MethodChannel desktop_{plugins::kUrlLauncherChannel, &hub_.platform()};
  GlobalKey<NavigatorState> navigator_;
};

TEST_F(ClientCommunicationBackendTest, TheStoredChannelIsShownAndAPickedOneWritten) {
  WidgetTester t;
  show(t);
  // The load goes to the backend, so the test waits for its result instead of pumping a fixed
  // number of frames.
  t.pumpUntil([&] { return t.exists(text("Phone calls")); }, "the stored channel");
  t.tap(byKey(ValueKey("communication-channel")));
  t.pumpAndSettle();
  t.tap(text("Email"));
  t.pumpUntil(
      [&] {
        // Reads the table directly, so the wait ends when the write has been stored and not merely
        // when the card has changed.
        return value("select preferred_contact_method from public.clients where id = $1::bigint",
                     {std::to_string(client_)}) == "email";
      },
      "the written channel");
  // The card changes its own value after the write returns, so it may still be a step behind the
  // database here.
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(text("Email")));
  EXPECT_FALSE(t.exists(text("Phone calls")));
}

TEST_F(ClientCommunicationBackendTest, ACallSavedInTheSheetIsLoggedAtTheOrganizationsRate) {
  WidgetTester t;
  show(t);
  t.tap(byKey(ValueKey("communication-call")));
  t.pumpAndSettle();
  // Plays the user leaving for the phone app and coming back 90 seconds later. The return is what
  // brings up the sheet, with the minutes filled in from the time away: 1.5 minutes shown as 2.
  t.binding().handleLifecycleStateChanged(AppLifecycleState::inactive);
  t.pump(std::chrono::seconds(90));
  t.binding().handleLifecycleStateChanged(AppLifecycleState::resumed);
  t.pumpUntil([&] { return t.exists(text("Rate: $72.50/hr")); }, "the sheet with the rate");
  EXPECT_EQ(t.props<EditableTextProps>(byKey(ValueKey("post-call-minutes"))).text, "2");
  // The spaces around the notes are there to show that the stored text is trimmed.
  t.enterText(byKey(ValueKey("post-call-notes")), "  Asked about the quote  ");
  // The switch starts on, so one tap makes the call not billable; the row below must hold false.
  t.tap(byKey(ValueKey("post-call-billable")));
  t.tap(byKey(ValueKey("post-call-save")));
  t.pumpUntil([&] { return t.exists(text("Call logged.")); }, "the save");
  EXPECT_FALSE(t.exists(text("Log call")));
  // Numbers and booleans are cast to text in the query, so the checks compare plain strings.
  const auto row = supabase::testing::sql(
      *env_,
      "select client_id::text, phone_number, duration_minutes::text, hourly_rate::text, "
      "billable::text, notes, job_id::text from public.call_logs where organization_id = $1::uuid",
      {org_});
  // Has to be an ASSERT, since the lines below read row[0].
  ASSERT_EQ(row.size(), 1u);
  EXPECT_EQ(row[0]["client_id"], std::to_string(client_));
  EXPECT_EQ(row[0]["phone_number"], "555-0142");
  EXPECT_EQ(row[0]["duration_minutes"], "2");
  EXPECT_EQ(row[0]["hourly_rate"], "72.5");  // kept with the call even when not billable
  EXPECT_EQ(row[0]["billable"], "false");
  EXPECT_EQ(row[0]["notes"], "Asked about the quote");
  // No job was picked in the sheet, so the column is null and not an empty string.
  EXPECT_TRUE(row[0]["job_id"].is_null());
}

}  // namespace
}  // namespace app
