// VIN cleaning, checking and picking; the decoder against a local fake of the vPIC web service;
// the history report link and its launch.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "app/services/clients/testing/fake_vpic.h"
#include "app/services/clients/vin_decode_service.h"
#include "app/services/clients/vin_history_service.h"
#include "base/future.h"
#include "base/run_loop.h"
#include "engine/channels/message_hub.h"
#include "engine/channels/method_channel.h"
#include "platform/http/http_client.h"
#include "plugins/url_launcher/url_launcher.h"

namespace app {
namespace {

using S = VinDecodeService;
constexpr const char* kHonda = "1HGCM82633A004352";  // passes the check digit

// Each row runs one text through all three functions, so the expected values have to agree.
// Normalizing upper-cases and drops everything but letters and digits, without a length limit: the
// label row comes out 27 characters long. Extracting needs a full 17-character VIN, and validating
// reports no problem for a longer text as long as one can be found in it. Misread letters are
// mended in the extracted value only, while the normalized one keeps them. The check digit is not
// required here: the row ending in 43S2 has a weighted sum of 302 instead of 311, remainder 5
// against a digit of 3, and still passes.
TEST(VinTextTest, NormalizeValidateAndExtract) {
  const struct {
    std::string in;
    std::optional<std::string> normalized, extracted, problem;
  } cases[] = {
      {"1hgcm-826 33a004352", kHonda, kHonda, std::nullopt},
      {" - - ", std::nullopt, std::nullopt, "Enter a VIN."},
      {"", std::nullopt, std::nullopt, "Enter a VIN."},
      {"1HGCM82633A00435", "1HGCM82633A00435", std::nullopt,
       "VIN should be 17 characters (got 16)."},
      {"1HGCM8263", "1HGCM8263", std::nullopt, "VIN should be 17 characters (got 9)."},
      // O and Q read as 0, I and L as 1, when the letters are what keeps it from being a VIN.
      {"1HGCM82633AOO4352", "1HGCM82633AOO4352", kHonda, std::nullopt},
      {"1HGCM82633AQ04352", "1HGCM82633AQ04352", kHonda, std::nullopt},
      {"IHGCM82633A004352", "IHGCM82633A004352", kHonda, std::nullopt},
      {"1HGCM82633A0043S2", "1HGCM82633A0043S2", "1HGCM82633A0043S2", std::nullopt},
      // An L in a VIN that is already valid stays an L.
      {"1LGCM82633A004352", "1LGCM82633A004352", "1LGCM82633A004352", std::nullopt},
      {"1HGCM82633A0O4352X", "1HGCM82633A0O4352X", "1HGCM82633A004352", std::nullopt},
      {"VIN: 1HGCM82633A004352 MFD 06/19", "VIN1HGCM82633A004352MFD0619", kHonda, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(S::normalizeVin(c.in), c.normalized) << c.in;
    EXPECT_EQ(S::extractVin(c.in), c.extracted) << c.in;
    EXPECT_EQ(S::validateVin(c.in), c.problem) << c.in;
  }
}

// The ninth character is the check digit, the weighted sum of the others modulo 11. For kHonda the
// sum is 311, which is 28 times 11 plus 3, and the ninth character is 3.
TEST(VinTextTest, CheckDigitRanksCandidates) {
  EXPECT_TRUE(S::passesCheckDigit(kHonda));
  // Only the ninth character differs from kHonda, 4 where the remainder stays 3.
  EXPECT_FALSE(S::passesCheckDigit("1HGCM82643A004352"));
  EXPECT_TRUE(S::passesCheckDigit("WBA3A5C50DF000000"));
  // Sixteen characters fail on length, without an error being raised.
  EXPECT_FALSE(S::passesCheckDigit("1HGCM82633A00435"));
  // The check digit ranks candidates and does not exclude them: a passing one comes first, then
  // one that begins with a digit, then the earliest. In the last row the 19 characters hold three
  // windows of 17, and the one at offset 2 wins although it comes last.
  const struct {
    const char* text;
    const char* chosen;
  } cases[] = {
      // Only the second passes.
      {"1HGCM82643A004352 and 1FTFW1ET9DFC10312", "1FTFW1ET9DFC10312"},
      // Both pass: the first that begins with a digit.
      {"WBA3A5C50DF000000 / 1FTFW1ET9DFC10312", "1FTFW1ET9DFC10312"},
      // Neither passes: the first that begins with a digit.
      {"JH4KA7561PC000000 1HGCM82643A004352", "1HGCM82643A004352"},
      // A run inside a longer text: the window that passes.
      {"XX1HGCM82633A004352", kHonda},
  };
  for (const auto& c : cases) EXPECT_EQ(S::extractVin(c.text), c.chosen) << c.text;
}

// The label outranks position and check digit: in the first row both numbers are valid, and the
// earlier one loses because its line has no label. A label has to be a whole word, so VINYL does
// not count, while letter case, doubled spaces and a colon are tolerated. The rows also mix line
// endings, since a lone carriage return separates lines as well.
TEST(VinTextTest, OcrPrefersALabelledLine) {
  const struct {
    const char* page;
    std::optional<std::string> vin;
  } cases[] = {
      {"PART 1HGCM82633A004352\nVEHICLE ID 1FTFW1ET9DFC10312", "1FTFW1ET9DFC10312"},
      {"1HGCM82633A004352 LOT\r\n\r\nvehicle  id:1FTFW1ET9DFC10312", "1FTFW1ET9DFC10312"},
      {"VINYL 1FTFW1ET9DFC10312\rMODEL VIN 1HGCM82633A004352", kHonda},
      // A label line without a VIN: the page as a whole.
      {"Identification No.\n1HGCM82633A004352", kHonda},
      {"vin: 1hgcm82633aoo4352", kHonda},
      {"VIN\nno number here", std::nullopt},
      {" \n\r ", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(S::extractVinFromOcr(c.page), c.vin) << c.page;
}

using testing::FakeVpic;

std::string results(const std::string& first) {
  return FakeVpic::results(first);
}

TEST(VinDecodeTest, FillsTheIdentityFromTheFirstResult) {
  FakeVpic vpic;
  // The answer is filed under the clean VIN while the call below passes lower case, a hyphen and a
  // trailing space, so a match depends on decode normalizing before it builds the address. The
  // blank Trim makes Series the source of the trim, and the doubled space in Make has to collapse.
  vpic.on(kHonda, 200,
          results(R"({"ModelYear":"2003","Make":"HONDA MOTOR  COMPANY","Model":"Accord",
                       "Trim":" ","Series":"EX-V6","BodyClass":"Coupe","ErrorCode":"0",
                       "ErrorText":"0 - VIN decoded clean.","Color":"Red"})"));
  const VinDecodeResult r = base::runUntil(S::instance().decode("1hgcm-82633a004352 "));
  EXPECT_EQ(r.vin, kHonda);
  EXPECT_EQ(r.modelYear, 2003);
  EXPECT_EQ(r.make, "Honda Motor Company");
  EXPECT_EQ(r.model, "Accord");
  EXPECT_EQ(r.trim, "EX-V6");
  EXPECT_EQ(r.bodyClass, "Coupe");
  // A fatal check, because the next line indexes the first path and would read past the end of an
  // empty list.
  ASSERT_EQ(vpic.paths().size(), 1u);
  EXPECT_EQ(vpic.paths()[0],
            std::string("/api/vehicles/DecodeVinValues/") + kHonda + "?format=json");
}

// The answers go from a failed status, through bodies of the wrong shape, to well-formed results
// without a year, make or model. In that last group a nonzero ErrorCode shows the service's own
// ErrorText, or a general sentence if that is empty. A code of 0, or a list that starts with 0
// such as "0,1", gives the sentence that names year, make and model, and the text "partial" is not
// shown.
TEST(VinDecodeTest, EachFailureGivesItsText) {
  FakeVpic vpic;
  // One VIN for each answer, so a single fake can hold them all at once; the cases below refer to
  // them by index.
  const std::string vins[] = {"1FTFW1ET9DFC10312", "WBA3A5C50DF000000", "1HGCM82643A004352",
                              "JH4KA7565PC000000", "1FTFW1ET5DFC10312", "2HGCM82633A004352",
                              "3HGCM82633A004352", "4HGCM82633A004352", "5HGCM82633A004352"};
  vpic.on(vins[0], 503, "busy");
  vpic.on(vins[1], 200, "[1,2]");
  vpic.on(vins[2], 200, R"({"Results":[]})");
  vpic.on(vins[3], 200, R"({"Count":0})");
  vpic.on(vins[4], 200, results(R"({"ModelYear":"","Make":"","Model":"","ErrorCode":"11",
                                     "ErrorText":"11 - Incorrect Model Year"})"));
  vpic.on(vins[5], 200, results(R"({"ModelYear":"","Make":"","Model":"","ErrorCode":"7",
                                     "ErrorText":""})"));
  vpic.on(vins[6], 200, results(R"({"ModelYear":"","Make":"","Model":"","ErrorCode":"0"})"));
  vpic.on(vins[7], 200, results(R"({"Make":null,"ErrorCode":"0,1","ErrorText":"partial"})"));
  vpic.on(vins[8], 200, results(R"("not an object")"));
  const struct {
    std::string vin;
    const char* text;
  } cases[] = {
      {vins[0], "VIN lookup failed (503)."},
      {vins[1], "Unexpected VIN lookup response."},
      {vins[2], "No VIN decode results."},
      {vins[3], "No VIN decode results."},
      {vins[4], "11 - Incorrect Model Year"},
      {vins[5], "Could not decode that VIN. Enter details manually."},
      {vins[6], "Could not decode that VIN. Enter year, make, and model manually."},
      {vins[7], "Could not decode that VIN. Enter year, make, and model manually."},
      {vins[8], "No VIN decode results."},
  };
  for (const auto& c : cases) {
    try {
      base::runUntil(S::instance().decode(c.vin));
      // Reached only if decode returns normally. It records a failure without leaving the loop, so
      // the remaining cases still run; an exception of another type would end the test.
      ADD_FAILURE() << c.vin << " decoded";
    } catch (const VinLookupError& e) {
      EXPECT_STREQ(e.what(), c.text) << c.vin;
    }
  }
}

// One identity field is enough for success: the year alone is present here, and code 5 does not
// turn the result into an exception. The error text travels with the result so that a caller can
// still show it, and an empty make becomes no value, not an empty string.
TEST(VinDecodeTest, AnIdentityWinsOverAnErrorCode) {
  FakeVpic vpic;
  vpic.on(kHonda, 200, results(R"({"ModelYear":"2019","Make":"","Model":"","ErrorCode":"5",
                                    "ErrorText":"5 - VIN has errors"})"));
  const VinDecodeResult r = base::runUntil(S::instance().decode(kHonda));
  EXPECT_EQ(r.modelYear, 2019);
  EXPECT_EQ(r.make, std::nullopt);
  EXPECT_EQ(r.errorText, "5 - VIN has errors");
}

// Bad input raises VinArgumentError, a different type from the VinLookupError of a failed look-up,
// so callers have to handle both. The text for an empty VIN also differs from the "Enter a VIN."
// that validateVin gives.
TEST(VinDecodeTest, RefusesBadVinsWithoutARequest) {
  FakeVpic vpic;
  const struct {
    const char* in;
    const char* text;
  } cases[] = {
      {"  --  ", "VIN is required"},
      {"1HGCM82633A00435", "VIN should be 17 characters (got 16)."},
      {"1HGCM8263", "VIN should be 17 characters (got 9)."},
  };
  for (const auto& c : cases) {
    try {
      base::runUntil(S::instance().decode(c.in));
      ADD_FAILURE() << c.in << " decoded";
    } catch (const VinArgumentError& e) {
      EXPECT_STREQ(e.what(), c.text) << c.in;
    }
  }
  // Checked once after the loop, so a request made by any of the three cases would show up here.
  EXPECT_TRUE(vpic.paths().empty());
}

// The decoder answers after 13 seconds; the look-up has given up at 12.
TEST(VinDecodeTest, GivesUpOnASlowDecoder) {
  FakeVpic vpic;
  vpic.answerLate();
  try {
    base::runUntil(S::instance().decode(kHonda));
    ADD_FAILURE() << "decoded";
  } catch (const http::TimeoutError& e) {
    // The timeout arrives as the HTTP layer's own error and carries the limit that ran out, which
    // ties this check to the constant instead of a second copy of the number.
    EXPECT_EQ(e.after(), std::chrono::seconds(S::kTimeLimitSeconds));
  }
}

TEST(VinHistoryConfigTest, ReadsStoredSettingsAndBuildsTheReportLink) {
  const VinHistoryConfig defaults = VinHistoryConfig::fromJson(base::Json::object());
  EXPECT_EQ(defaults.provider, VinHistoryProvider::none);
  EXPECT_FALSE(defaults.isConfigured());
  EXPECT_TRUE(defaults.showOnVehicleForms);
  EXPECT_FALSE(defaults.promptOnAdd);
  // A missing member takes its default, but one of the wrong type throws.
  EXPECT_THROW(VinHistoryConfig::fromJson({{"enabled", "yes"}}), std::exception);

  // A link needs a known provider, the enabled flag, a template with a lower-case "{vin}", a VIN
  // with something left after cleaning, and a usable address. The first row has them all: the
  // template is trimmed and both spellings of the placeholder are filled with the cleaned VIN.
  // "{VIN}" by itself, as in the fourth row, is not enough, and the unknown provider "nobody"
  // gives no link.
  const struct {
    base::Json stored;
    const char* vin;
    std::optional<std::string> link;
  } cases[] = {
      {{{"provider", "carfax"},
        {"enabled", true},
        {"report_url_template", " https://reports.example/x?vin={vin}&again={VIN} "}},
       "1hgcm-82633a004352",
       "https://reports.example/x?vin=1HGCM82633A004352&again=1HGCM82633A004352"},
      {{{"provider", "carfax"}, {"enabled", false}, {"report_url_template", "https://r/{vin}"}},
       kHonda,
       std::nullopt},
      {{{"provider", "nobody"}, {"enabled", true}, {"report_url_template", "https://r/{vin}"}},
       kHonda,
       std::nullopt},
      {{{"provider", "custom"}, {"enabled", true}, {"report_url_template", "https://r/{VIN}"}},
       kHonda,
       std::nullopt},
      {{{"provider", "custom"}, {"enabled", true}, {"report_url_template", "https://r/{vin}"}},
       " - ",
       std::nullopt},
      {{{"provider", "custom"}, {"enabled", true}, {"report_url_template", "not a link {vin}"}},
       kHonda,
       std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(VinHistoryConfig::fromJson(c.stored).reportUriForVin(c.vin), c.link) << c.stored;
}

TEST(VinHistoryConfigTest, OnlyAWebAddressIsALinkAndTheKeyIsNeverStored) {
  // Schemes other than http and https, in either letter case, and an http address without a host.
  const char* refused[] = {"javascript:alert('{vin}')", "JavaScript://x/{vin}", "file:///etc/{vin}",
                           "mailto:a@b.test?body={vin}", "http:///{vin}"};
  for (const char* t : refused) {
    const auto config = VinHistoryConfig::fromJson(
        {{"provider", "custom"}, {"enabled", true}, {"report_url_template", t}});
    // isConfigured does not look at the scheme, so it can be true while no link comes out. Callers
    // have to test the result of reportUriForVin as well.
    EXPECT_TRUE(config.isConfigured()) << t;
    EXPECT_EQ(config.reportUriForVin(kHonda), std::nullopt) << t;
  }
  // The scheme is compared without regard to case, but the link keeps the spelling of the
  // template.
  EXPECT_EQ(VinHistoryConfig::fromJson({{"provider", "custom"},
                                        {"enabled", true},
                                        {"report_url_template", "HTTP://r.test/{vin}"}})
                .reportUriForVin(kHonda),
            std::string("HTTP://r.test/") + kHonda);

  // Only the named changes are set; the members left out keep the values of the source config,
  // which is why showOnVehicleForms stays true.
  const VinHistoryConfig typed =
      VinHistoryConfig{}.copyWith({.provider = VinHistoryProvider::carfax,
                                   .enabled = true,
                                   .reportUrlTemplate = "  https://r.test/?vin={vin}  ",
                                   .apiKey = " secret "});
  EXPECT_EQ(typed.provider, VinHistoryProvider::carfax);
  EXPECT_TRUE(typed.showOnVehicleForms);
  const base::Json stored = typed.toJson();
  EXPECT_EQ(stored["report_url_template"], "https://r.test/?vin={vin}");
  EXPECT_FALSE(stored.contains("api_key"));
  // Typing a key does not raise this flag: it follows hasApiKey, which stands for a key already
  // stored.
  EXPECT_EQ(stored["has_api_key"], false);
  EXPECT_TRUE(VinHistoryConfig::fromJson({{"has_api_key", true}, {"api_key", "old"}}).hasApiKey);
  EXPECT_THROW(VinHistoryConfig::fromJson({{"has_api_key", "yes"}}), std::exception);
  EXPECT_THROW(VinHistoryConfig::fromJson({{"report_url_template", 7}}), std::exception);

  EXPECT_EQ(vinHistoryProviderDescription(VinHistoryProvider::nmvtis),
            "National title / brand history (via an approved provider)");
  EXPECT_EQ(vinHistoryProviderSignupUrl(VinHistoryProvider::none), std::nullopt);
  EXPECT_EQ(vinHistoryProviderSignupUrl(VinHistoryProvider::custom), std::nullopt);
  EXPECT_EQ(vinHistoryProviderSampleTemplate(VinHistoryProvider::none), std::nullopt);
  // Each sample has to work unedited: it ends in the lower-case placeholder and yields a link once
  // the provider is enabled.
  for (auto p : {VinHistoryProvider::carfax, VinHistoryProvider::autocheck,
                 VinHistoryProvider::nmvtis, VinHistoryProvider::custom}) {
    const auto sample = vinHistoryProviderSampleTemplate(p);
    ASSERT_TRUE(sample);
    EXPECT_TRUE(sample->ends_with("vin={vin}")) << *sample;
    const VinHistoryConfig config{.provider = p, .enabled = true, .reportUrlTemplate = *sample};
    EXPECT_TRUE(config.reportUriForVin(kHonda)) << *sample;
  }
}

TEST(VinHistoryServiceTest, WithoutAnOrganizationNothingIsOpened) {
  ui::MessageHub hub;
  ui::setAppEndpoint(&hub.app());
  std::vector<std::string> opened;
  // Stands in for the desktop side of the launcher. A launch would be recorded in opened, so an
  // empty list means that none was requested, not that one was tried and failed.
  ui::MethodChannel desktop(plugins::kUrlLauncherChannel, &hub.platform());
  desktop.setMethodCallHandler([&](const ui::MethodCall& call) -> base::Future<base::Json> {
    opened.push_back(ui::requireArgument<std::string>(call, "url"));
    co_return base::Json();
  });
  auto& service = VinHistoryService::instance();
  // The service is a singleton whose cached config outlives a single test, so it is dropped before
  // the defaults are checked.
  service.clearCache();
  const VinHistoryConfig config = base::runUntil(service.getConfig());
  EXPECT_FALSE(config.isConfigured());
  EXPECT_TRUE(config.showOnVehicleForms);
  EXPECT_FALSE(base::runUntil(service.openReportForVin(kHonda)));
  EXPECT_TRUE(opened.empty());
  // The hub is a local, so the global endpoint must be cleared before it is destroyed. The checks
  // above are non-fatal, so this line is reached even when one of them fails.
  ui::setAppEndpoint(nullptr);
}

}  // namespace
}  // namespace app
