// How the customer import compares phones and reads contact methods.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/services/import/client_import_service.h"

namespace app {
namespace {

// Ten digits is the turning point. "+1 555 123 4567 ext. 89" has 13, so country code and extension
// run together into one key, which differs from the plain ten-digit key of the same number. "
// 555-1234 " has seven and is only trimmed, so it does not equal "5551234".
TEST(ClientImportRulesTest, PhoneKeys) {
  const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> cases = {
      {std::nullopt, std::nullopt},
      {"   ", std::nullopt},
      {"(555) 123-4567", "5551234567"},
      {"555.123.4567", "5551234567"},
      {"+1 555 123 4567 ext. 89", "1555123456789"},
      {" 555-1234 ", "555-1234"},
      {"5551234", "5551234"},
      {"call the office", "call the office"},
  };
  for (const auto& [phone, key] : cases)
    EXPECT_EQ(clientPhoneKey(phone), key) << phone.value_or("(none)");
}

// A null takes the default word while "" matches no known word, and both end as "any". "mail" is
// not read as "email": it falls through like an unknown word.
TEST(ClientImportRulesTest, ContactMethods) {
  const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
      {std::nullopt, "any"}, {"Text", "sms"},    {" SMS ", "sms"}, {"mail", "any"},
      {"Phone", "phone"},    {"email", "email"}, {"any", "any"},   {"", "any"},
  };
  for (const auto& [value, method] : cases)
    EXPECT_EQ(clientContactMethod(value), method) << value.value_or("(none)");
}

}  // namespace
}  // namespace app
