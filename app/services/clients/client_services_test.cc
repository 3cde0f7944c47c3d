// The pure parts of the client services: dialling's number rule, the contact-preference answers
// and the map pin read from pasted text.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/services/clients/communication_preference_service.h"
#include "app/services/clients/phone_call_launcher.h"
#include "app/services/clients/pin_drop.h"
#include "base/run_loop.h"
#include "engine/channels/message_hub.h"
#include "engine/channels/method_channel.h"
#include "plugins/url_launcher/url_launcher.h"

namespace app {
namespace {

TEST(PhoneCallLauncherTest, KeepsDigitsAndPlus) {
  const struct {
    std::optional<std::string> in;
    std::optional<std::string> out;
  } cases[] = {
      {std::nullopt, std::nullopt},
      {"   ", std::nullopt},
      {"ask front desk", std::nullopt},
      {"(555) 010-0199", "5550100199"},
      {" +1 555.010.0199 ext 7", "+155501001997"},
      {"null", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PhoneCallLauncher::_normalizePhone(c.in), c.out) << c.in.value_or("<none>");
}

TEST(PhoneCallLauncherTest, DialsTheNormalisedNumberAndSaysWhenItCannot) {
  ui::MessageHub hub;
  ui::setAppEndpoint(&hub.app());
  std::vector<std::string> opened;
  bool refuse = false;
  ui::MethodChannel desktop(plugins::kUrlLauncherChannel, &hub.platform());
  desktop.setMethodCallHandler([&](const ui::MethodCall& call) -> base::Future<base::Json> {
    opened.push_back(ui::requireArgument<std::string>(call, "url"));
    if (refuse) throw ui::PlatformException("no_handler", "no application for this address");
    co_return base::Json();
  });

  EXPECT_EQ(base::runUntil(PhoneCallLauncher::dial(std::string("(555) 010-0199"))), std::nullopt);
  refuse = true;
  EXPECT_EQ(base::runUntil(PhoneCallLauncher::dial(std::string("+1 555 0100"))),
            "Could not open phone app.");
  EXPECT_EQ(base::runUntil(PhoneCallLauncher::dial(std::string("ask front desk"))),
            "No phone number on file.");
  EXPECT_EQ(base::runUntil(PhoneCallLauncher::dial(std::nullopt)), "No phone number on file.");
  EXPECT_EQ(opened, (std::vector<std::string>{"tel:5550100199", "tel:+15550100"}));
  ui::setAppEndpoint(nullptr);
}

TEST(CommunicationPreferenceTest, AnswersPerMethod) {
  using S = CommunicationPreferenceService;
  const struct {
    const char* method;
    bool email, sms, skip;
  } cases[] = {
      {"any", true, true, false},    {"email", true, false, false},  {"sms", false, true, false},
      {"phone", false, false, true}, {"EMAIL", false, false, false}, {"fax", false, false, false},
      {"", false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(S::shouldSendEmail(c.method), c.email) << c.method;
    EXPECT_EQ(S::shouldSendSms(c.method), c.sms) << c.method;
    EXPECT_EQ(S::shouldSkipAutomated(c.method), c.skip) << c.method;
  }
}

TEST(PinDropTest, ReadsCoordinatePairs) {
  const struct {
    const char* text;
    std::optional<std::string> pin;
  } cases[] = {
      {"33.9686, -112.7298", "33.96860, -112.72980"},
      {"  (33.9686 -112.7298) ", "33.96860, -112.72980"},
      {"+45.5,+9.25", "45.50000, 9.25000"},
      {"90.0, 180.0", "90.00000, 180.00000"},
      {"90.1, 10.0", std::nullopt},    // latitude out of range
      {"10.0, -180.5", std::nullopt},  // longitude out of range
      {"0.0, 0.0", std::nullopt},
      {"33, -112", std::nullopt},  // whole degrees are no pair
      {"Mile 40 by the gate", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto pin = PinDrop::parse(c.text);
    EXPECT_EQ(pin ? std::optional(pin->coordinateText()) : std::nullopt, c.pin) << c.text;
  }
}

TEST(PinDropTest, TellsMapLinksFromOtherText) {
  for (const char* text :
       {"https://example.com/x", " GEO:1,2", "apple maps pin", "goo.gl/abc", "waze.com/ul"})
    EXPECT_TRUE(PinDrop::looksLikeShare(text)) << text;
  for (const char* text : {"", "   ", "Mile 40 by the gate", "33.9686, -112.7298"})
    EXPECT_FALSE(PinDrop::looksLikeShare(text)) << text;
}

}  // namespace
}  // namespace app
