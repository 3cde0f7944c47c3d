// Calls and texts to a client, headless: the suggested talk time and the duration rule, the text
// links, the communication card for each kind of stored number, the draft dialog, and a call
// placed from the card that comes back as the post-call sheet on the tester's clock.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/l10n/app_localizations.h"
#include "app/services/call_tracking/call_tracking_service.h"
#include "app/services/identity/auth_service.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/call_resume_observer.h"
#include "app/widgets/client_communication_bar.h"
#include "app/widgets/phone_call_launcher_button.h"
#include "app/widgets/post_call_log_sheet.h"
#include "app/widgets/sms_composer_launcher.h"
#include "base/run_loop.h"
#include "engine/channels/message_hub.h"
#include "engine/channels/method_channel.h"
#include "engine/core/binding.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/material.h"
#include "plugins/url_launcher/url_launcher.h"

namespace app {
namespace {

using namespace ui;
using find::byKey;
using find::text;
using find::textContaining;
using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::seconds;

// The cases fit one rule: take 15 seconds off, then round up to whole minutes. 75 s leaves 60, so
// 1 minute; 76 s leaves 61, so 2; 136 s leaves 121, so 3. The result stays between 1 and 1440: 20
// s and a negative time, as after a clock set back, both give 1, and 30 hours give one day.
TEST(PostCallLogSheetTest, SuggestsWholeMinutesAfterTheFirstQuarterMinute) {
  const struct {
    base::Duration since;
    int minutes;
  } cases[] = {
      {seconds(20), 1},  {seconds(75), 1},  {seconds(76), 2},  {milliseconds(76999), 2},
      {hours(30), 1440}, {-seconds(90), 1}, {seconds(135), 2}, {seconds(136), 3},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PostCallLogSheet::suggestedMinutes(c.since), c.minutes) << c.since.count();
}

// The whole text must be a number once outer spaces are gone, so "5 min" is refused rather than
// read as 5. "inf" and "nan" are spellings number parsers commonly accept, and "1e999" is beyond
// the range of a double, hence the finite check. The accepted values are exact in binary, so
// comparing them with equality is sound.
TEST(PostCallLogSheetTest, TakesOnlyAFiniteDurationAboveZero) {
  const struct {
    const char* text;
    std::optional<double> minutes;
  } cases[] = {
      {"2.5", 2.5},          {" 12 ", 12.0},          {"+3", 3.0},
      {"0", std::nullopt},   {"-4", std::nullopt},    {"abc", std::nullopt},
      {"inf", std::nullopt}, {"nan", std::nullopt},   {"", std::nullopt},
      {"   ", std::nullopt}, {"5 min", std::nullopt}, {"1e999", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PostCallLogSheet::parseDuration(c.text), c.minutes) << '"' << c.text << '"';
}

TEST(SmsComposerLauncherTest, LinksCarryTheEncodedBodyAndFallBackToSmsto) {
  // The order matters, because open() tries the links from first to last. Both carry the same
  // body.
  EXPECT_EQ(SmsComposerLauncher::candidateLinks("5550100", std::string("On my way & parking")),
            (std::vector<std::string>{"sms:5550100?body=On%20my%20way%20%26%20parking",
                                      "smsto:5550100?body=On%20my%20way%20%26%20parking"}));
  // A missing body and one of white space alone give the same links, with no "?body=" at all. The
  // leading "+" of the number is kept.
  for (auto blank : {std::optional<std::string>(), std::optional<std::string>("  \n ")})
    EXPECT_EQ(SmsComposerLauncher::candidateLinks("+15550100", blank),
              (std::vector<std::string>{"sms:+15550100", "smsto:+15550100"}));
  // The first row holds characters that pass through unchanged. Others are escaped byte by byte in
  // UTF-8: "é" is two bytes and becomes %C3%A9, the long dash is three and becomes %E2%80%94. A
  // space is %20, not "+", and a real "+" is %2B, so the two cannot be confused.
  const struct {
    const char* in;
    const char* out;
  } encodings[] = {
      {"A-z_0.9!~*'()", "A-z_0.9!~*'()"},
      {"50% off #1 + tax?", "50%25%20off%20%231%20%2B%20tax%3F"},
      {"Café — ok", "Caf%C3%A9%20%E2%80%94%20ok"},
      {"a/b=c&d", "a%2Fb%3Dc%26d"},
  };
  for (const auto& e : encodings) EXPECT_EQ(SmsComposerLauncher::encodeUriComponent(e.in), e.out);
}

// What the desktop was asked to open; links of the refused kinds fail.
class FakeDesktop {
 public:
  // Answers on the platform side of the hub, where the launcher plugin's calls arrive. The handler
  // captures this, so the object must stay where it was built for as long as the channel can call
  // it.
  explicit FakeDesktop(MessageHub& hub) : channel_(plugins::kUrlLauncherChannel, &hub.platform()) {
    channel_.setMethodCallHandler([this](const MethodCall& call) -> base::Future<base::Json> {
      const auto url = requireArgument<std::string>(call, "url");
      // Recorded before the refusal below, so `opened` lists refused attempts too, and tests can
      // check the order in which links were tried.
      opened.push_back(url);
      // The scheme is the text before the first colon, matched whole: refusing "sms" turns down
      // "sms:5550100" but still lets "smsto:5550100" through.
      if (refused.count(url.substr(0, url.find(':'))))
        throw PlatformException("launch_failed", "no application for this address");
      co_return base::Json(true);
    });
  }
  // Each address asked for, in order, whether it was taken or refused.
  std::vector<std::string> opened;
  // Schemes to turn down, without the colon. Tests change it between steps.
  std::set<std::string> refused;

 private:
  MethodChannel channel_;
};

TEST(SmsComposerLauncherTest, OpensTheFirstLinkTheDesktopTakes) {
  MessageHub hub;
  // The endpoint is global while the hub is local to this test, so it is cleared again at the end,
  // before the hub is destroyed.
  setAppEndpoint(&hub.app());
  FakeDesktop desktop(hub);
  // No value means a link was taken; otherwise the result is the message to show the user.
  EXPECT_EQ(base::runUntil(SmsComposerLauncher::open(std::string("Hi"), std::string("555-0100"))),
            std::nullopt);
  desktop.refused = {"sms"};
  EXPECT_EQ(base::runUntil(SmsComposerLauncher::open(std::nullopt, std::string("555-0100"))),
            std::nullopt);
  desktop.refused = {"sms", "smsto"};
  EXPECT_EQ(base::runUntil(SmsComposerLauncher::open(std::nullopt, std::string("555-0100"))),
            "Could not open Messages.");
  // A number without digits is turned down before any link is tried, so this call adds nothing to
  // the list below.
  EXPECT_EQ(base::runUntil(SmsComposerLauncher::open(std::string("Hi"), std::string(" - "))),
            "No phone number on file.");
  // One link for the first call, which was taken at once, then two each for the next two calls,
  // where "sms:" was refused: five in all.
  EXPECT_EQ(desktop.opened,
            (std::vector<std::string>{"sms:5550100?body=Hi", "sms:5550100", "smsto:5550100",
                                      "sms:5550100", "smsto:5550100"}));
  setAppEndpoint(nullptr);
}

// Runs the call and text widgets against a fake desktop. The launcher goes through the hub, the
// post-call sheet opens through the navigator key, and the observer placed around the navigator
// reacts to lifecycle changes. A test shows a widget first, since the key has no context until
// then.
class CommunicationScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setAppEndpoint(&hub_.app());
    installPostCallLogSheet(navigator_);
  }
  // The sheet opener, the pending call and the organization live in process-wide state, so they
  // are reset here. Otherwise a call left pending by one test could bring up the sheet in the
  // next.
  void TearDown() override {
    setPostCallSheetOpener({});
    CallTrackingService::instance().consumePending();
    AuthService::instance().setOrganizationContext(std::nullopt);
    setAppEndpoint(nullptr);
  }

  // The observer goes in through the app's builder, so it sits above the navigator and stays
  // mounted whatever routes are pushed. The key must be the one given to installPostCallLogSheet,
  // because the sheet is opened through it.
  void show(WidgetTester& t, Widget body) {
    t.pumpWidget(App({.navigatorKey = navigator_,
                      .theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
                      .localizationsDelegates = AppLocalizations::delegates(),
                      .home = Scaffold({.body = std::move(body)}),
                      .builder = [](BuildContext&, Widget navigator) {
                        return CallResumeObserver({.child = std::move(navigator)});
                      }}));
    t.pumpAndSettle();
  }
  // One frame is pumped after the change, without moving on to the retry, so a test can look at
  // the state in between.
  static void lifecycle(WidgetTester& t, AppLifecycleState s) {
    t.binding().handleLifecycleStateChanged(s);
    t.pump();
  }
  static bool enabled(WidgetTester& t, const char* key) {
    return t.props<ButtonProps>(byKey(ValueKey(key))).enabled;
  }

  // Declared before desktop_, which takes it in its initializer; members are built in this order
  // and destroyed in reverse.
  MessageHub hub_;
  FakeDesktop desktop_{hub_};
  GlobalKey<NavigatorState> navigator_;
};

// Shown and callable are separate matters. Ten bare digits are formatted for display, and a number
// already written with "+1" stays as it is. The text "NULL" and blanks count as no number. " ask
// front desk " is shown trimmed, as it may help the reader, but it has nothing to dial.
TEST_F(CommunicationScreenTest, TheCardShowsTheNumberAndOffersOnlyACallableOne) {
  const struct {
    std::optional<std::string> phone;
    const char* shown;
    bool callable;
  } cases[] = {
      {"5550100199", "(555) 010-0199", true},    {"+1 (555) 010-0199", "+1 (555) 010-0199", true},
      {"NULL", "No phone on file", false},       {"   ", "No phone on file", false},
      {std::nullopt, "No phone on file", false}, {" ask front desk ", "ask front desk", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    WidgetTester t;
    show(t, Column({.children = {ClientCommunicationBar(
                                     {.clientId = 7, .phone = c.phone, .clientName = "Ann Lee"}),
                                 PhoneCallLauncherButton({.phone = c.phone})}}));
    EXPECT_TRUE(t.exists(text("Communication")));
    EXPECT_TRUE(t.exists(text(c.shown)));
    EXPECT_EQ(enabled(t, "communication-call"), c.callable);
    EXPECT_EQ(enabled(t, "communication-text"), c.callable);
    // The hint explains the call and text buttons, so it appears just when they can be used.
    EXPECT_EQ(t.exists(byKey(ValueKey("communication-hint"))), c.callable);
    // The small call button is left out, not disabled, without a digit or "+".
    EXPECT_EQ(t.exists(byKey(ValueKey("phone-call-launcher"))), c.callable);
    // No backend here: the channel cannot be read, and the card says so with a retry.
    EXPECT_TRUE(t.exists(text("Could not load the preferred channel.")));
    EXPECT_TRUE(t.exists(byKey(ValueKey("communication-retry"))));
  }
}

TEST_F(CommunicationScreenTest, TheDraftDialogOpensMessagesWithTheChosenText) {
  WidgetTester t;
  // The spaces around the name are deliberate: the dialog's title must read "Text Ann Lee" without
  // them.
  show(t, ClientCommunicationBar({.clientId = 7, .phone = "555-0100", .clientName = " Ann Lee "}));
  t.tap(byKey(ValueKey("communication-text")));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(text("Text Ann Lee")));
  EXPECT_TRUE(t.exists(text("Opens your Messages app with this draft ready to send.")));
  // Tapping a suggestion fills in the message, which then goes out as the encoded body of the
  // link.
  t.tap(text("Running about 15 minutes late."));
  t.tap(byKey(ValueKey("sms-open")));
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(text("Text Ann Lee")));

  // A blank message opens without a body; "sms:" refused falls back to "smsto:".
  desktop_.refused = {"sms"};
  t.tap(byKey(ValueKey("communication-text")));
  t.pumpAndSettle();
  t.enterText(byKey(ValueKey("sms-message")), "   ");
  t.tap(byKey(ValueKey("sms-open")));
  t.pumpAndSettle();

  // Nothing takes the link: the composer says so.
  desktop_.refused = {"sms", "smsto"};
  t.tap(byKey(ValueKey("communication-text")));
  t.pumpAndSettle();
  // This button skips the message, so the links tried carry no body.
  t.tap(byKey(ValueKey("sms-open-blank")));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(text("Could not open Messages.")));

  // Cancel opens nothing.
  t.tap(byKey(ValueKey("communication-text")));
  t.pumpAndSettle();
  t.tap(byKey(ValueKey("sms-cancel")));
  t.pumpAndSettle();
  // Four dialogs, five links: one with the draft, two for the blank message after "sms:" was
  // refused, two when both were refused, and none for Cancel.
  EXPECT_EQ(desktop_.opened, (std::vector<std::string>{
                                 "sms:5550100?body=Running%20about%2015%20minutes%20late.",
                                 "sms:5550100", "smsto:5550100", "sms:5550100", "smsto:5550100"}));
}

// Follows one call through its life: dialled, kept as pending, held back on a quick return, shown
// as a sheet, refused for bad minutes, failed twice on saving, then skipped. The steps build on
// each other, so their order cannot be changed.
TEST_F(CommunicationScreenTest,
       ACallFromTheCardComesBackAsTheSheetAtTheRetryAndIsNotLostWhenItCannotBeLogged) {
  WidgetTester t;
  show(t, ClientCommunicationBar({.clientId = 7, .phone = " 555-0100 ", .clientName = "Ann Lee"}));
  t.tap(byKey(ValueKey("communication-call")));
  t.pumpAndSettle();
  EXPECT_EQ(desktop_.opened, std::vector<std::string>{"tel:5550100"});
  // The call has to be pending before the app leaves the foreground, since the return is what
  // looks for it.
  ASSERT_TRUE(CallTrackingService::instance().pending());

  lifecycle(t, AppLifecycleState::inactive);
  t.pump(seconds(2));
  lifecycle(t, AppLifecycleState::resumed);
  EXPECT_FALSE(t.exists(text("Log call")));  // too soon after the dial
  // The retry comes 5 seconds after the return: at 4900 ms there is still no sheet, and the last
  // 100 ms bring it.
  t.pump(milliseconds(4900));
  EXPECT_FALSE(t.exists(text("Log call")));
  t.pump(milliseconds(100));
  t.pumpAndSettle();
  ASSERT_TRUE(t.exists(text("Log call")));
  EXPECT_TRUE(t.exists(text("Ann Lee")));
  EXPECT_TRUE(t.exists(text("Rate: $0.00/hr")));
  // About 7 seconds have passed since the dial, 2 away and 5 waiting, which is under the first
  // step of the suggestion, so it is 1 minute.
  EXPECT_EQ(t.props<EditableTextProps>(byKey(ValueKey("post-call-minutes"))).text, "1");
  // Showing the sheet takes the call out of the service, so a second return cannot open another
  // sheet for it. From here on the sheet alone holds the call.
  EXPECT_FALSE(CallTrackingService::instance().pending());

  // Refused: said in the bar and under the field, which keeps what was typed.
  for (const char* bad : {"0", "-1", "abc", "inf", ""}) {
    SCOPED_TRACE(bad);
    t.enterText(byKey(ValueKey("post-call-minutes")), bad);
    t.tap(byKey(ValueKey("post-call-save")));
    t.pumpAndSettle();
    // Looked up below the field, because the bar shows the same words and would satisfy a plain
    // text search.
    EXPECT_TRUE(t.exists(find::descendant(byKey(ValueKey("post-call-minutes")),
                                          text("Enter call duration in minutes."))));
    EXPECT_EQ(t.props<EditableTextProps>(byKey(ValueKey("post-call-minutes"))).text, bad);
    EXPECT_TRUE(t.exists(text("Log call")));
    t.pump(seconds(5));  // the bar lies over the sheet's buttons until it goes
    t.pumpAndSettle();
  }

  // No organization: nothing is written, and the sheet stays to be saved again.
  t.enterText(byKey(ValueKey("post-call-minutes")), "3");
  t.tap(byKey(ValueKey("post-call-save")));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(textContaining("Call not logged: no organization is selected.")));
  EXPECT_FALSE(t.exists(text("Call logged.")));
  EXPECT_TRUE(t.exists(text("Log call")));
  // The button is usable again and its label is back to "Save", so a failed attempt leaves no busy
  // state behind.
  EXPECT_TRUE(enabled(t, "post-call-save"));
  EXPECT_TRUE(t.exists(text("Save")));

  // An organization but no backend: the write fails, and says so.
  AuthService::instance().setOrganizationContext(
      OrganizationContext{.organizationId = "00000000-0000-0000-0000-000000000001"});
  t.tap(byKey(ValueKey("post-call-save")));
  t.pumpAndSettle();
  // Just the prefix is checked; the rest is the text of the failure.
  EXPECT_TRUE(t.exists(textContaining("Call not logged: ")));
  EXPECT_TRUE(t.exists(text("Log call")));
  EXPECT_TRUE(enabled(t, "post-call-save"));

  t.tap(byKey(ValueKey("post-call-skip")));
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(text("Log call")));
  // Leaves and returns once more, then waits 10 seconds, twice the retry delay, to show that
  // nothing was left pending.
  lifecycle(t, AppLifecycleState::inactive);
  lifecycle(t, AppLifecycleState::resumed);
  t.pump(seconds(10));
  EXPECT_FALSE(t.exists(text("Log call")));  // a skipped call does not come back
}

TEST_F(CommunicationScreenTest, TheCallButtonDialsTheDigitsAndKeepsTheCallForLogging) {
  WidgetTester t;
  show(t, PhoneCallLauncherButton({.phone = "(555) 010-0100", .clientName = "Ann Lee"}));
  EXPECT_EQ(t.props<ButtonProps>(byKey(ValueKey("phone-call-launcher"))).tooltip, "Call");
  t.tap(byKey(ValueKey("phone-call-launcher")));
  t.pumpAndSettle();
  EXPECT_EQ(desktop_.opened, std::vector<std::string>{"tel:5550100100"});
  // Takes the call out as well as returning it, so the test ends with none pending.
  const auto call = CallTrackingService::instance().consumePending();
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->phone, "5550100100");
  EXPECT_EQ(call->clientName, "Ann Lee");
  // The button was given no client or job, and the call must say so rather than carry a default id
  // such as 0.
  EXPECT_EQ(call->clientId, std::nullopt);
  EXPECT_EQ(call->jobId, std::nullopt);
}

TEST_F(CommunicationScreenTest, InSpanishTheCardAndTheSheetUseTheirSpanishTexts) {
  WidgetTester t;
  t.setLocale({"es", ""});
  // The first card has the stored text " null ", the second a real number, so one screen shows
  // both the missing-number text and the hint.
  show(t, Column({.children = {ClientCommunicationBar({.clientId = 7, .phone = " null "}),
                               ClientCommunicationBar({.clientId = 8, .phone = "5550100"})}}));
  EXPECT_EQ(t.count(text("Comunicación")), 2u);
  EXPECT_TRUE(t.exists(text("Sin teléfono registrado")));
  // Both cards fail to load their channel and show this text, so the first match is taken.
  EXPECT_TRUE(t.exists(text("No se pudo cargar el canal preferido.").first()));
  EXPECT_TRUE(t.exists(text("Llamada: al volver, Baltrune pide registrar el tiempo de "
                            "conversación. Mensaje: prepara un texto en tu app de Mensajes.")));
  // Opened directly, without a dial and a return. The call has no client name, so the sheet is
  // expected to show the phone as it was given.
  base::unawaited(PostCallLogSheet::show(
      *navigator_.currentContext(),
      std::make_shared<const PendingCall>(
          PendingCall{.phone = "555-0100", .dialedAt = base::DateTime::now()})));
  t.pumpAndSettle();
  for (const char* shown : {"Registrar llamada", "555-0100", "Duración (minutos)", "Facturable",
                            "Tarifa: $0.00/h", "Notas", "Omitir", "Guardar"})
    EXPECT_TRUE(t.exists(text(shown))) << shown;
  t.enterText(byKey(ValueKey("post-call-minutes")), "abc");
  t.tap(byKey(ValueKey("post-call-save")));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(text("Ingresa la duración de la llamada en minutos.")));
}

// The pending call must go when the dial fails; otherwise the next return to the app would ask the
// user to log a call that never took place.
TEST_F(CommunicationScreenTest, AFailedDialDropsTheCallAndSaysWhy) {
  WidgetTester t;
  desktop_.refused = {"tel"};
  show(t, ClientCommunicationBar({.clientId = 7, .phone = "555-0100", .clientName = "Ann Lee"}));
  t.tap(byKey(ValueKey("communication-call")));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(text("Could not open phone app.")));
  EXPECT_FALSE(CallTrackingService::instance().pending());
}

}  // namespace
}  // namespace app
