// The pure parts of the client services: dialling's number rule, the contact-preference answers
// the map pin read from pasted text and short links.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/services/clients/communication_preference_service.h"
#include "app/services/clients/phone_call_launcher.h"
#include "app/services/clients/pin_drop.h"
#include "base/run_loop.h"
#include "engine/channels/message_hub.h"
#include "engine/channels/method_channel.h"
#include "plugins/url_launcher/testing/fake_url_launcher.h"

namespace app {
namespace {

// Digits and the plus stay and the rest goes, so the 7 of "ext 7" is joined to the number: +1
// 555.010.0199 ext 7 gives +155501001997. Text that leaves no digits gives no number, be it blank,
// a sentence or the word null.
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
  plugins::testing::FakeUrlLauncher desktop(hub);
  auto& opened = desktop.opened;
  auto& refuse = desktop.refuse;

  EXPECT_EQ(base::runUntil(PhoneCallLauncher::dial(std::string("(555) 010-0199"))), std::nullopt);
  refuse = true;
  EXPECT_EQ(base::runUntil(PhoneCallLauncher::dial(std::string("+1 555 0100"))),
            "Could not open phone app.");
  EXPECT_EQ(base::runUntil(PhoneCallLauncher::dial(std::string("ask front desk"))),
            "No phone number on file.");
  EXPECT_EQ(base::runUntil(PhoneCallLauncher::dial(std::nullopt)), "No phone number on file.");
  // The refused number was still handed to the launcher and is listed. The two calls without a
  // usable number never got that far.
  EXPECT_EQ(opened, (std::vector<std::string>{"tel:5550100199", "tel:+15550100"}));
  // hub is a local, so the global endpoint must let go of it before the test returns, or later
  // code would use a dead object.
  ui::setAppEndpoint(nullptr);
}

// The three answers are separate, and matching is exact. A value outside the four methods gets
// false for all: "EMAIL" and "fax" allow neither mail nor text message, but do not count as
// skipped either.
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

// A pair needs decimals in its numbers, so whole degrees such as 33, -112 are not taken for a
// place. The limits 90 and 180 themselves are allowed; 0.0, 0.0 is refused though it lies in
// range.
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

TEST(PinDropTest, ReadsMapLinksAndOtherNotations) {
  // Degrees, minutes and seconds add up as 41 + 52/60 + 41.2/3600 = 41.87811, and W or S makes the
  // number negative. In the embed link the longitude (!2d) stands before the latitude (!3d), so
  // the markers decide which is which, not the order.
  const struct {
    const char* text;
    // Where a link holds several pairs, one is chosen: q goes before ll, unless q is a name such
    // as Cabin; geo:0,0 gives way to its q; a route gives its last stop. A q of 91.5,10.25 is out
    // of range and gives no pin.
    std::optional<std::string> pin;
  } cases[] = {
      {"N 41.8781, W 87.6298", "41.87810, -87.62980"},
      {"s 33.5 e 151.25", "-33.50000, 151.25000"},
      {"41°52′41.2″N 87°37′47.3″W", "41.87811, -87.62981"},
      {"41°52'41.2\"N, 87°37'47.3\"W", "41.87811, -87.62981"},
      // The place path wins over the map position after "@".
      {"https://www.google.com/maps/place/41.87,-87.62/@40.1,-80.2,15z", "41.87000, -87.62000"},
      // The last place marker wins.
      {"https://www.google.com/maps/x/data=!3d41.1!4d-87.2!8m2!3d41.8!4d-87.6",
       "41.80000, -87.60000"},
      {"<iframe src=\"https://www.google.com/maps/embed?pb=!1m18!2d-87.6298!3d41.8781!2m3\">",
       "41.87810, -87.62980"},
      {"geo:41.8781,-87.6298?q=coffee", "41.87810, -87.62980"},
      {"geo:0,0?q=41.5,-87.5(Gate)", "41.50000, -87.50000"},
      {"https://maps.google.com/?q=41.5,-87.5&ll=40.1,-80.1", "41.50000, -87.50000"},
      {"https://maps.google.com/?ll=40.1,-80.1", "40.10000, -80.10000"},
      {"https://maps.apple.com/?ll=33.9686,-112.7298&q=Cabin", "33.96860, -112.72980"},
      {"https://www.google.com/maps/dir/41.1,-87.1/41.9,-87.9/", "41.90000, -87.90000"},
      {"https://www.google.com/maps/search/?api=1&query=33.9686%2C-112.7298",
       "33.96860, -112.72980"},
      {"https://www.google.com/maps/@33.9686,-112.7298,17z", "33.96860, -112.72980"},
      {"https://waze.com/ul?ll=33.9686,-112.7298&navigate=yes", "33.96860, -112.72980"},
      // A link inside a sentence, without the characters that close it.
      {"Meet here (https://maps.google.com/?q=41.5,-87.5).", "41.50000, -87.50000"},
      // Map links that carry no coordinates, and text that is neither.
      {"https://maps.app.goo.gl/AbCdEf123", std::nullopt},
      {"https://www.google.com/maps/place/Some+Cafe", std::nullopt},
      {"https://maps.google.com/?q=91.5,10.25", std::nullopt},
      {"by the red barn, mile 40", std::nullopt},
      {"41, -87", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto pin = PinDrop::parse(c.text);
    EXPECT_EQ(pin ? std::optional(pin->coordinateText()) : std::nullopt, c.pin) << c.text;
  }
}

TEST(PinDropTest, OnlyShortMapLinksNeedResolving) {
  for (const char* text : {"https://maps.app.goo.gl/AbCdEf123", "https://goo.gl/maps/xyz",
                           "Here: https://maps.apple/p/abc.", "http://MAPS.APP.GOO.GL/q"})
    EXPECT_TRUE(PinDrop::needsResolve(text)) << text;
  // A short link that already carries coordinates can be read as it is. The host must match as a
  // whole: evilgoo.gl ends in the same letters but is another host.
  for (const char* text :
       {"https://maps.app.goo.gl/x?q=41.5,-87.5", "https://bit.ly/abc", "https://evilgoo.gl/x",
        "https://maps.google.com/?q=Cafe", "33.9686, -112.7298", "not a link", ""})
    EXPECT_FALSE(PinDrop::needsResolve(text)) << text;
}

TEST(PinDropTest, FollowingRedirects) {
  using Hops = std::map<std::string, PinHop>;
  // A position after "@" is only remembered while the chain goes on, because a later page may hold
  // the exact place: in the first case 40.1,-80.2 gives way to 41.8,-87.6. A location without a
  // host is completed from the link that sent it.
  const struct {
    const char* name;
    // Takes the place of the network: maps each link to the answer it gives, a redirect in
    // location or a page in body.
    Hops hops;
    std::optional<std::string> pin;
    // The links requested, in order. Comparing the whole list proves that a precise link, a
    // repeated link or a host outside the maps is not requested.
    std::vector<std::string> asked;
  } cases[] = {
      {"a place marker on the last page wins over an earlier position",
       {{"https://maps.app.goo.gl/a", {.location = "https://www.google.com/maps/x"}},
        {"https://www.google.com/maps/x", {.location = "/maps/@40.1,-80.2,15z"}},
        {"https://www.google.com/maps/@40.1,-80.2,15z",
         {.body = "<a href=\"/maps/data=!8m2!3d41.8!4d-87.6\">"}}},
       "41.80000, -87.60000",
       {"https://maps.app.goo.gl/a", "https://www.google.com/maps/x",
        "https://www.google.com/maps/@40.1,-80.2,15z"}},
      {"a loop stops with the position seen on the way",
       {{"https://maps.app.goo.gl/a", {.location = "https://www.google.com/maps/@40.1,-80.2,1z"}},
        {"https://www.google.com/maps/@40.1,-80.2,1z", {.location = "https://maps.app.goo.gl/a"}}},
       "40.10000, -80.20000",
       {"https://maps.app.goo.gl/a", "https://www.google.com/maps/@40.1,-80.2,1z"}},
      {"a precise link ends the chain without asking for it",
       {{"https://maps.app.goo.gl/a", {.location = "https://maps.google.com/?q=41.5,-87.5"}}},
       "41.50000, -87.50000",
       {"https://maps.app.goo.gl/a"}},
      {"a consent page's inner map link takes its place",
       {{"https://maps.app.goo.gl/a",
         {.location = "https://consent.google.com/m?continue=https%3A%2F%2Fwww.google.com%2Fmaps%"
                      "2Fplace%2F41.2%2C-87.3"}}},
       "41.20000, -87.30000",
       {"https://maps.app.goo.gl/a"}},
      {"a host that is not a map host is never asked",
       {{"https://maps.app.goo.gl/a", {.location = "https://example.com/41.5,-87.5"}}},
       std::nullopt,
       {"https://maps.app.goo.gl/a"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> asked;
    // runUntil drives the chain to its end within this statement, so the references the lambda
    // holds to asked and c stay valid while it is suspended.
    const auto pin = base::runUntil(PinDrop::followRedirects(
        "https://maps.app.goo.gl/a", [&](const std::string& link) -> base::Future<PinHop> {
          asked.push_back(link);
          auto it = c.hops.find(link);
          // A link without an entry gets an empty answer, and the unplanned request then shows up
          // as a mismatch in asked.
          co_return it == c.hops.end() ? PinHop{} : it->second;
        }));
    EXPECT_EQ(pin ? std::optional(pin->coordinateText()) : std::nullopt, c.pin) << c.name;
    EXPECT_EQ(asked, c.asked) << c.name;
  }
}

// Wider than needsResolve: even a link to a host without maps counts, as do known map hosts
// written without a scheme. A bare coordinate pair does not; parse reads that directly.
TEST(PinDropTest, TellsMapLinksFromOtherText) {
  for (const char* text :
       {"https://example.com/x", " GEO:1,2", "apple maps pin", "goo.gl/abc", "waze.com/ul"})
    EXPECT_TRUE(PinDrop::looksLikeShare(text)) << text;
  for (const char* text : {"", "   ", "Mile 40 by the gate", "33.9686, -112.7298"})
    EXPECT_FALSE(PinDrop::looksLikeShare(text)) << text;
}

}  // namespace
}  // namespace app
