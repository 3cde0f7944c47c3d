// What a converted appointment request becomes without the backend: the job's title and
// description lines, and the new client's name and number.
#include "app/services/booking/portal_booking_service.h"

#include <gtest/gtest.h>

#include <regex>

#include "app/services/clients/lead_clients.h"

namespace app {
namespace {

using base::Json;

// The first request lists its keys in another order than the expected lines, so the order has to
// come from the function and not from the JSON.
TEST(PortalBookingTest, JobDescriptionLines) {
  struct Case {
    const char* name;
    Json request;
    std::optional<std::string> description;
  };
  // A phone given as the number 5550100 instead of text adds no line, just as null and "" add
  // none. With no line left the result is nullopt, not an empty string.
  const Case cases[] = {
      {"every line, in order",
       {{"customer_email", "ann@example.com"},
        {"customer_phone", "555-0100"},
        {"notes", "Gate code 1234"},
        {"customer_address", "1 Main St"},
        {"preferred_time_notes", "morning"}},
       "Preferred time: morning\nAddress: 1 Main St\nGate code 1234\nPhone: 555-0100\n"
       "Email: ann@example.com"},
      {"empty and missing values leave their line out",
       {{"preferred_time_notes", ""}, {"customer_address", nullptr}, {"customer_phone", "555"}},
       "Phone: 555"},
      {"values are kept as typed", {{"notes", "  two\nlines "}}, "  two\nlines "},
      {"nothing at all is no description",
       {{"notes", ""}, {"customer_email", nullptr}, {"customer_phone", 5550100}},
       std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PortalBookingService::_jobDescription(c.request), c.description) << c.name;
}

// Blanks around the service text are cut first, so three spaces count as no service, like null or
// a missing key.
TEST(PortalBookingTest, JobTitleIsTheServiceElseAFallback) {
  EXPECT_EQ(PortalBookingService::_jobTitle({{"service_requested", "  Oil change "}}),
            "Oil change");
  for (const Json& blank :
       {Json{{"service_requested", "   "}}, Json{{"service_requested", nullptr}}, Json::object()})
    EXPECT_EQ(PortalBookingService::_jobTitle(blank), "Appointment request") << blank.dump();
}

TEST(PortalBookingTest, NameSplits) {
  struct Case {
    std::string name;
    LeadName split;
  };
  const Case cases[] = {
      {"Ann Marie Lee", {"Ann", "Marie Lee"}},
      {"Ann", {"Ann", std::nullopt}},
      {"  Ann \t  Lee  ", {"Ann", "Lee"}},
      {"Booking lead", {"Booking", "lead"}},
      {"José\u00a0María  de la Cruz", {"José", "María de la Cruz"}},
      {"", {"", std::nullopt}},
  };
  for (const Case& c : cases) EXPECT_EQ(splitLeadName(c.name), c.split) << c.name;
}

// The first number is written in base 36 with lower-case digits, the second stays decimal: 35 is
// z, 36 is 10. For 2^53 - 1, the end of the range a double counts exactly, just the shape is
// checked.
TEST(PortalBookingTest, ClientNumbers) {
  EXPECT_EQ(leadClientNumber("BK-", 0, 0), "BK-0-0");
  EXPECT_EQ(leadClientNumber("BK-", 35, 9998), "BK-z-9998");
  EXPECT_EQ(leadClientNumber("BK-", 36, 7), "BK-10-7");
  EXPECT_EQ(leadClientNumber("QR-", std::int64_t{1} << 40, 12), "QR-e13wu1og-12");
  EXPECT_TRUE(std::regex_match(leadClientNumber("BK-", (std::int64_t{1} << 53) - 1, 42),
                               std::regex("BK-[0-9a-z]+-42")));
}

}  // namespace
}  // namespace app
