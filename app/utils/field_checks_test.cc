// The e-mail, phone and postal-code checks of form fields.
#include "app/utils/field_checks.h"

#include <gtest/gtest.h>

#include <vector>

namespace app {
namespace {

// The refused domains cover separate rules: "example" has no dot, "example.c" has too short an
// ending, "example.123" has no letters in it, and ".com", "example..com" and "example.com." each
// contain an empty label.
TEST(FieldChecks, EmailsWithAMailboxAndADomainEndingPassAndOthersAreRefused) {
  struct Case {
    const char* text;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"", true},
      {"   ", true},
      {"ann@example.com", true},
      {" ann.lee+jobs@mail.example.co.uk ", true},
      {"ann@example", false},  // no domain ending
      {"ann@example.c", false},
      {"ann@example.123", false},
      {"ann@.com", false},
      {"ann@example..com", false},
      {"@example.com", false},
      {"ann", false},
      {"ann@@example.com", false},
      {"ann@exa mple.com", false},
      {"ann@example.com.", false},
  };
  for (const auto& c : cases) {
    // The expectation below compares two booleans, so the trace is what names the failing text.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(!emailProblem(c.text, false).has_value(), c.ok);
  }
  // The table looks at whether there is a message; its wording in both languages is compared here.
  EXPECT_EQ(emailProblem("ann@example", false), "Please enter a valid email address.");
  EXPECT_EQ(emailProblem("ann@example", true), "Ingresa un correo electrónico válido.");
}

TEST(FieldChecks, PhonesNeedSevenToFifteenDigitsAndOnlyPhonePunctuation) {
  struct Case {
    const char* text;
    bool ok;
  };
  // "555.0102" sits on the lower limit with 7 digits, and the 16-digit text is one over the upper.
  // "555-0102 ext 4" and "555+0102" have 8 and 7 digits, so their characters alone get them
  // refused.
  const std::vector<Case> cases = {
      {"", true},
      {"(555) 010-2030", true},
      {"+1 (555) 010-2030", true},
      {"555.0102", true},
      {"+44 20 7946 0958", true},
      {"phone", false},
      {"555-12", false},            // too few digits
      {"1234567890123456", false},  // more than any number has
      {"555-0102 ext 4", false},
      {"555+0102", false},  // a plus only in front
      {"(555) 010-2030; drop", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(!phoneProblem(c.text, false).has_value(), c.ok);
  }
  EXPECT_EQ(phoneProblem("phone", false), "Enter a valid phone number.");
  // Goes through phoneCheck, which also covers the captured language flag.
  EXPECT_EQ(phoneCheck(true)("phone"), "Ingresa un número de teléfono válido.");
}

TEST(FieldChecks, PostalCodesAreLettersAndDigitsInGroupsWithADigitAmongThem) {
  struct Case {
    const char* text;
    bool ok;
  };
  // "12" and "12345678901" have 2 and 11 characters, just outside the accepted 3 to 10. "ABCDE"
  // has a fitting length and fails for want of a digit.
  const std::vector<Case> cases = {
      {"", true},
      {"02134", true},
      {" 12345-6789 ", true},
      {"K1A 0B6", true},
      {"SW1A 1AA", true},
      {"ABCDE", false},  // no digit: no postal code at all
      {"12", false},
      {"12345678901", false},
      {"12345--6789", false},
      {"12345-", false},
      {"#12345", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(!postalCodeProblem(c.text, false).has_value(), c.ok);
  }
  EXPECT_EQ(postalCodeProblem("ABCDE", false), "Enter a valid ZIP code.");
  EXPECT_EQ(postalCodeCheck(true)("ABCDE"), "Ingresa un código postal válido.");
}

}  // namespace
}  // namespace app
