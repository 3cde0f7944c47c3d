/*
 * Pins the display and search rules for client text, mostly with tables of inputs and expected
 * results. Beyond plain names it covers missing values, the word "null", Unicode white space and
 * letters, and half-typed phone numbers. The search test builds one client and then changes only
 * its query, using the one-call form that combines entry, needle and match.
 */
#include "app/utils/text_format.h"

#include <gtest/gtest.h>

namespace app {
namespace {

const OptText kNone = std::nullopt;

TEST(TextFormatTest, BlankDisplayValues) {
  // Only a value that is "null" as a whole counts as blank, so "nullable" does not; U+00A0 and
  // U+3000 count as white space.
  struct Case {
    OptText value;
    bool blank;
  } cases[] = {
      {kNone, true},    {"", true},   {"   ", true},       {"  NULL  ", true},
      {"nUlL", true},   {"0", false}, {"nullable", false}, {"\u00a0\u3000", true},
      {"Ñandú", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(isBlankDisplayValue(c.value), c.blank) << c.value.value_or("<none>");
}

TEST(TextFormatTest, PersonNamesAndListLabels) {
  EXPECT_EQ(clientPersonName(kNone, "  Smith  "), "Smith");
  EXPECT_EQ(clientPersonName(" Ann ", "null"), "Ann");
  EXPECT_EQ(clientPersonName("Zoë", "Ōtsuka"), "Zoë Ōtsuka");

  struct Case {
    OptText company, first, last;
    std::string want;
  } cases[] = {
      {" Acme ", "", "  ", "Acme"},
      {kNone, "Ann", "Lee", "Ann Lee"},
      {"Acme", "Ann", "Lee", "Ann Lee: Acme"},
      {"null", kNone, " ", "Unnamed client"},
      {"株式会社", kNone, kNone, "株式会社"},
  };
  // These calls leave out the fallback, so the "null" row shows the default label.
  for (const auto& c : cases) EXPECT_EQ(clientListLabel(c.company, c.first, c.last), c.want);
  EXPECT_EQ(clientListLabel(kNone, kNone, kNone, "Client #7"), "Client #7");
  EXPECT_EQ(clientListLabel(kNone, kNone, kNone, ""), "");
}

TEST(TextFormatTest, ContactLinePrefersPhone) {
  EXPECT_EQ(clientContactLine(" a@b.co ", " 555 "), "555");
  EXPECT_EQ(clientContactLine(" a@b.co ", "null"), "a@b.co");
  EXPECT_EQ(clientContactLine(" ", kNone), std::nullopt);
}

TEST(TextFormatTest, TitleCasing) {
  // "ΣΟΦΊΑ" has five letters and is lowered after its first, while "ÉÉ" has two and stays. Text
  // without letter case passes unchanged.
  struct Case {
    OptText in;
    std::string want;
  } cases[] = {
      {"  mary   o'NEIL ", "Mary O'neil"},
      {"abc llc", "Abc Llc"},
      {"ABC LLC", "ABC LLC"},
      {"HVAC repair", "HVAC Repair"},
      {"ny", "NY"},
      {"a", "A"},
      {"ABCDE inc", "Abcde Inc"},
      {"élodie\tdupont", "Élodie Dupont"},
      {"ÉÉ", "ÉÉ"},
      {"ΣΟΦΊΑ παππά", "Σοφία Παππά"},
      {"東京 支店", "東京 支店"},
      {"   ", ""},
      {kNone, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(titleCaseWords(c.in), c.want) << c.in.value_or("<none>");
  EXPECT_EQ(titleCaseOrNull("  "), std::nullopt);
  EXPECT_EQ(titleCaseOrNull("bob"), "Bob");
}

TEST(TextFormatTest, PhoneDisplay) {
  // "155512345678" loses its leading 1 and is then cut to ten digits, dropping the 8.
  struct Case {
    OptText in;
    std::string want;
  } cases[] = {
      {"5551234567", "(555) 123-4567"},
      {"+1 555 123 4567", "+1 (555) 123-4567"},
      {"15551234567", "+1 (555) 123-4567"},
      {"  +1555", "+1 (555"},
      {"155512345678", "+1 (555) 123-4567"},
      {"55512", "(555) 12"},
      {"55", "(55"},
      {"1555", "(155) 5"},
      {"555-123-45678", "(555) 123-4567"},
      {"null", ""},
      {"abc", ""},
      {kNone, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(formatPhoneUs(c.in), c.want) << c.in.value_or("<none>");
  EXPECT_EQ(phoneDigitsOnly(kNone), "");
  // The digits in the parentheses are Arabic-Indic and are skipped; only ASCII digits count.
  EXPECT_EQ(phoneDigitsOnly("(٥٥٥) 12x3"), "123");
}

TEST(TextFormatTest, ClientSearch) {
  ClientBookQuery client;
  client.firstName = "José";
  client.lastName = "Núñez";
  // Treated as absent, so the query "null" finds nothing.
  client.companyName = "null";
  client.phone = "555.123.4567";
  client.city = "Zürich";
  client.clientId = "42";

  // "5551" matches only through the phone digits, since the text keeps the dots of "555.123.4567";
  // "42" is too short for that and matches the client id in the text.
  struct Case {
    OptText query;
    bool match;
  } cases[] = {
      {kNone, true},    {"   ", true},  {"JOSÉ", true},    {"josé núñez", true},
      {"zürich", true}, {"5551", true}, {"1234567", true}, {"51", false},
      {"null", false},  {"999", false}, {"42", true},      {"(555) 123", true},
  };
  for (const auto& c : cases) {
    client.query = c.query;
    EXPECT_EQ(clientMatchesBookQuery(client), c.match) << c.query.value_or("<none>");
  }
}

}  // namespace
}  // namespace app
