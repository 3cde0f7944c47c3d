// The branding record read from an organizations row, and the logo fetched from a local server.
#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <string>
#include <vector>

#include "app/services/identity/auth_service.h"
#include "app/services/settings/organization_settings_service.h"
#include "base/debug_log.h"
#include "base/run_loop.h"
#include "platform/http/testing/local_server.h"
#include "platform/images/testing/test_pictures.h"

namespace app {
namespace {

using base::Json;
using http::testing::LocalServer;

// An empty row and a row with null columns must give the same record, since a column can be left
// out of a query or be unset in the database. The name has a default text, while the phone and the
// logo stay without a value.
TEST(OrganizationBrandingTest, MissingAndNullColumnsTakeTheDefaults) {
  for (const Json& row : {Json::object(), Json{{"id", nullptr},
                                               {"name", nullptr},
                                               {"company_phone", nullptr},
                                               {"payment_provider", nullptr},
                                               {"invoice_warranty_sections", nullptr},
                                               {"default_hourly_rate", nullptr},
                                               {"default_markup_percent", nullptr},
                                               {"reminder_days_before_due", nullptr},
                                               {"auto_send_invoice_reminders", nullptr}}}) {
    const auto b = OrganizationBranding::fromOrgRow(row);
    EXPECT_EQ(b.organizationId, "");
    EXPECT_EQ(b.name, "Company");
    EXPECT_EQ(b.phone, std::nullopt);
    EXPECT_EQ(b.logoUrl, std::nullopt);
    EXPECT_EQ(b.paymentProvider, PaymentProviderType::none);
    EXPECT_TRUE(b.invoiceWarrantySections.empty());
    EXPECT_EQ(b.defaultHourlyRate, Money::fromInt(85));
    EXPECT_EQ(b.defaultMarkupPercent, Money());
    EXPECT_EQ(b.reminderDaysBeforeDue, 3);
    EXPECT_TRUE(b.autoSendInvoiceReminders);
  }
}

// The values are chosen to show what is converted and what is not: the id arrives as a number, the
// warranty sections as JSON inside a text, and the email with spaces around it.
TEST(OrganizationBrandingTest, StoredColumnsAreTakenAsTheyAre) {
  const auto b = OrganizationBranding::fromOrgRow(Json{
      {"id", 42},
      {"name", "Rae's Garage"},
      {"company_logo_url", "http://x/logo.png"},
      {"company_email", " office@rae.test "},
      {"company_zip", ""},
      {"payment_provider", "zelle"},
      {"payment_link_url", "pay@rae.test"},
      {"invoice_footer", "Thanks"},
      {"po_footer", "Ship to the back door"},
      {"invoice_warranty_sections", R"([{"title":"Warranty","body":"90 days"},{"title":" "}])"},
      {"default_hourly_rate", 90},
      {"reminder_days_before_due", 7},
      {"auto_send_invoice_reminders", false}});
  // The number 42 is turned into text, because the record holds its id as a string.
  EXPECT_EQ(b.organizationId, "42");
  EXPECT_EQ(b.name, "Rae's Garage");
  EXPECT_EQ(b.email, " office@rae.test ");  // untrimmed
  EXPECT_EQ(b.zip, "");                     // an empty text stays a text
  EXPECT_EQ(b.paymentProvider, PaymentProviderType::zelle);
  EXPECT_EQ(b.paymentLinkUrl, "pay@rae.test");
  EXPECT_EQ(b.poFooter, "Ship to the back door");
  // Two sections are stored, but the second has a blank title and no body and is left out.
  ASSERT_EQ(b.invoiceWarrantySections.size(), 1u);
  EXPECT_EQ(b.invoiceWarrantySections[0].body, "90 days");
  EXPECT_EQ(b.defaultHourlyRate, Money::fromInt(90));
  EXPECT_EQ(b.reminderDaysBeforeDue, 7);
  EXPECT_FALSE(b.autoSendInvoiceReminders);
}

// Wrong types are errors here, unlike in the workflow settings, where they fall back to defaults.
// The text "85" is not read as a rate, 2.5 days is not cut to 2, and 1 does not stand for true.
// The last case is a row that is not an object at all.
TEST(OrganizationBrandingTest, AColumnOfTheWrongTypeFails) {
  for (const Json& row :
       {Json{{"company_phone", 5550100}}, Json{{"name", false}},
        Json{{"default_hourly_rate", "85"}}, Json{{"reminder_days_before_due", 2.5}},
        Json{{"auto_send_invoice_reminders", 1}},
        Json{{"invoice_warranty_sections", Json::array({{{"title", 1}}})}}, Json::array()})
    EXPECT_THROW(OrganizationBranding::fromOrgRow(row), base::JsonTypeError) << row.dump();
}

// The payload is a sequence of key and value pairs, and the checks below go by position, so a
// column added in the middle shifts every later index.
TEST(OrganizationBrandingTest, TheUpdatePayloadWritesSeventeenColumnsInOrder) {
  OrganizationBranding b;
  b.organizationId = "org-1";
  // Set to show that the name stays out of the payload: neither it nor the organization id is
  // among the expected keys.
  b.name = "Not Written";
  b.phone = "555-0100";
  b.street = "";
  b.paymentProvider = PaymentProviderType::venmo;
  b.invoiceWarrantySections = {{"Warranty", "One year"}};
  b.defaultHourlyRate = *Money::parse("87.5");
  const auto payload = b.toUpdatePayload();
  std::vector<std::string> keys;
  for (const auto& [key, value] : payload) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "company_logo_url", "company_phone", "company_email", "company_street",
                      "company_city", "company_state", "company_zip", "payment_provider",
                      "payment_link_url", "invoice_footer", "po_footer",
                      "invoice_warranty_sections", "default_hourly_rate", "default_markup_percent",
                      "reminder_days_before_due", "auto_send_invoice_reminders", "updated_at"}));
  // The logo address was never set, so its column is written as null and not left out; saving such
  // a record clears a stored address.
  EXPECT_TRUE(payload[0].second.is_null());
  EXPECT_EQ(payload[1].second, "555-0100");
  EXPECT_EQ(payload[3].second, "");  // empty stays empty, not null
  EXPECT_EQ(payload[7].second, "venmo");
  EXPECT_EQ(payload[11].second, Json::parse(R"([{"title":"Warranty","body":"One year"}])"));
  EXPECT_EQ(payload[12].second, 87.5);
  EXPECT_EQ(payload[14].second, 3);
  EXPECT_EQ(payload[15].second, true);
  // The closing Z marks the time as UTC.
  EXPECT_TRUE(payload[16].second.get<std::string>().ends_with("Z"));

  // A provider name the code does not know is written back as "none", so the unknown text does not
  // reach the column.
  b.paymentProvider = paymentProviderFromString(std::string("no-such-provider"));
  EXPECT_EQ(b.toUpdatePayload()[7].second, "none");
}

TEST(OrganizationBrandingTest, LogosAreNamedByTheFormatTheyDecodeAs) {
  using images::testing::encodedPicture;
  // Starts as a valid PNG and is padded to one byte over the limit, so its size is the reason for
  // the refusal and not its format.
  std::string oversized = encodedPicture(4, 4, "png");
  oversized.resize(OrganizationBrandingService::kMaxLogoBytes + 1, '\0');
  const struct {
    const char* name;
    std::string bytes;
    std::optional<std::string> extension, contentType;
  } cases[] = {
      {"png", encodedPicture(4, 4, "png"), "png", "image/png"},
      {"jpeg", encodedPicture(4, 4, "jpeg"), "jpg", "image/jpeg"},
      {"webp", encodedPicture(4, 4, "webp"), "webp", "image/webp"},
      {"another picture format", encodedPicture(4, 4, "bmp"), std::nullopt, std::nullopt},
      {"no picture", "GIF89a but not really", std::nullopt, std::nullopt},
      {"too large", oversized, std::nullopt, std::nullopt},
  };
  // Both fields are compared as optionals, so a refused file and an accepted one go through the
  // same two checks without a branch.
  for (const auto& c : cases) {
    const auto file = OrganizationBrandingService::logoFileFor(c.bytes);
    EXPECT_EQ(file ? std::optional(file->extension) : std::nullopt, c.extension) << c.name;
    EXPECT_EQ(file ? std::optional(file->contentType) : std::nullopt, c.contentType) << c.name;
  }
}

TEST(OrganizationBrandingTest, RefusedUploadsAndSavesSendNothing) {
  // No backend client is set up: anything sent would fail differently.
  auto& auth = AuthService::instance();
  // Runs the future to its end and returns the message of what it threw, or an empty text if it
  // succeeded, so an unexpected success fails the comparison.
  const auto refusal = [](auto future) {
    try {
      base::runUntil(future);
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  // An owner passes the role check, so the message that comes back is the one about the picture
  // format.
  auth.setOrganizationContext(OrganizationContext{.organizationId = "org-1", .role = "owner"});
  EXPECT_EQ(refusal(OrganizationBrandingService::uploadLogo("<svg/>", "logo.png", "org-1")),
            "Logo must be a PNG, JPEG or WebP image.");
  // This time the picture is valid and the role is not, which leaves the role as the reason for
  // the refusal.
  auth.setOrganizationContext(OrganizationContext{.organizationId = "org-1", .role = "technician"});
  EXPECT_EQ(refusal(OrganizationBrandingService::uploadLogo(
                images::testing::encodedPicture(4, 4, "png"), "logo.png", "org-1")),
            "Only permitted roles can upload a company logo.");
  EXPECT_EQ(refusal(OrganizationBrandingService::updateBranding(OrganizationBranding{})),
            "Only permitted roles can update company branding.");
  // The auth service is shared by the whole process, so the context is removed to keep it from
  // reaching later tests.
  auth.setOrganizationContext(std::nullopt);
}

TEST(OrganizationBrandingTest, FormattedAddressJoinsThePartsThatAreSet) {
  using S = std::optional<std::string>;
  // Parts that are unset or empty drop out together with their separator: a street, no city, an
  // empty state and a zip give "1 Main St, 12345". A single space counts as set and keeps its
  // place.
  struct Case {
    S street, city, state, zip;
    std::string want;
  } cases[] = {
      {"1 Main St", std::nullopt, "", "12345", "1 Main St, 12345"},
      {"1 Main St", "Springfield", "OR", "97477", "1 Main St, Springfield, OR, 97477"},
      {std::nullopt, "Springfield", std::nullopt, std::nullopt, "Springfield"},
      {" ", std::nullopt, std::nullopt, "97477", " , 97477"},  // no trimming
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, ""},
      {"", "", "", "", ""},
  };
  for (const auto& c : cases) {
    OrganizationBranding b;
    b.street = c.street;
    b.city = c.city;
    b.state = c.state;
    b.zip = c.zip;
    EXPECT_EQ(b.formattedAddress(), c.want);
  }
}

// Runs a small HTTP server beside the code under test and records two things: the paths that were
// requested and the lines written to the debug console. The tests use them to tell a request that
// failed from one that was never sent.
class FetchLogoBytesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base::setDebugConsoleSink([this](std::string_view line) { console_.emplace_back(line); });
  }
  // The sink holds a pointer to this fixture, so it must be removed before the fixture is
  // destroyed.
  void TearDown() override { base::setDebugConsoleSink(nullptr); }

  std::optional<std::string> fetch(std::optional<std::string> url) {
    return base::runUntil(OrganizationBrandingService::fetchLogoBytes(std::move(url)));
  }

  LocalServer server_{[this](SoupServerMessage* msg, const std::string& path) {
    paths_.push_back(path);
    if (path == "/logo.png") {
      // The length is given because the body contains a zero byte; without it the string would end
      // after four of its six bytes.
      LocalServer::respond(msg, 200, "image/png", std::string("\x89PNG\0\1", 6));
    } else if (path == "/huge.png") {
      LocalServer::respond(msg, 200, "image/png",
                           std::string(OrganizationBrandingService::kMaxLogoBytes + 1, 'x'));
    } else if (path == "/moved") {
      // 204 is a success status too, so this path shows that 200 alone is accepted and not the
      // whole 2xx range.
      LocalServer::respond(msg, 204, "image/png", "");
    } else {
      LocalServer::respond(msg, 404, "text/plain", "no logo");
    }
  }};
  std::vector<std::string> paths_;
  std::vector<std::string> console_;
};

TEST_F(FetchLogoBytesTest, TheBodyOfAnAnswer200AndNoneForOtherStatuses) {
  EXPECT_EQ(fetch(server_.url("/logo.png")), std::string("\x89PNG\0\1", 6));
  EXPECT_EQ(fetch(server_.url("/missing.png")), std::nullopt);
  EXPECT_EQ(fetch(server_.url("/moved")), std::nullopt);
  EXPECT_EQ(paths_, (std::vector<std::string>{"/logo.png", "/missing.png", "/moved"}));
  // An answer with another status is an ordinary "no logo" and writes nothing to the console,
  // unlike the failures tested last.
  EXPECT_TRUE(console_.empty()) << console_.front();
}

TEST_F(FetchLogoBytesTest, AddressesThatAreNotHttpAreNeverRequested) {
  const std::string local = server_.url("/logo.png");
  // Keeps everything from the first colon on, that is "://", host, port and path, so that another
  // scheme can be put in front of an address that really answers.
  const std::string rest = local.substr(local.find(':'));
  for (const std::optional<std::string>& url :
       {std::optional<std::string>(), std::optional<std::string>(""),
        std::optional<std::string>("ftp" + rest), std::optional<std::string>("file:///etc/passwd"),
        std::optional<std::string>("logo.png")})
    EXPECT_EQ(fetch(url), std::nullopt) << url.value_or("(none)");
  // The ftp address points at the running server, so an empty list shows that the scheme was
  // refused before any request was made.
  EXPECT_TRUE(paths_.empty());
  // The scheme is compared without regard to case: the same address with "HTTP" is fetched.
  EXPECT_EQ(fetch("HTTP" + rest), std::string("\x89PNG\0\1", 6));
}

TEST_F(FetchLogoBytesTest, OversizedAndUnreachableGiveNoneAndSayWhy) {
  EXPECT_EQ(fetch(server_.url("/huge.png")), std::nullopt);
  std::string closed;
  {
    // This server lives just long enough to give out an address. Once the block ends nothing
    // listens there, and the fetch below fails to connect.
    LocalServer gone{[](SoupServerMessage* msg, const std::string&) {
      LocalServer::respond(msg, 200, "image/png", "x");
    }};
    closed = gone.url("/logo.png");
  }
  EXPECT_EQ(fetch(closed), std::nullopt);
  // One line for the oversized body and one for the failed connection; the loop then checks that
  // both name the method they come from.
  ASSERT_EQ(console_.size(), 2u);
  for (const auto& line : console_)
    EXPECT_EQ(line.rfind("OrganizationBrandingService.fetchLogoBytes: ", 0), 0u) << line;
}

}  // namespace
}  // namespace app
