// Case mapping: plain ASCII takes a short way round, and must map exactly as the full Unicode
// mapping does; other text still goes through it. White space at a byte offset.
#include "app/utils/unicode_text.h"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(UnicodeTextTest, CaseMappingOfAsciiAndOtherText) {
  const struct {
    const char* text;
    const char* lower;
    const char* upper;
  } cases[] = {
      {"Ann LEE-Smith 42 @[`{", "ann lee-smith 42 @[`{", "ANN LEE-SMITH 42 @[`{"},
      {"", "", ""},
      {"Élodie ÇA", "élodie ça", "ÉLODIE ÇA"},
      {"straße", "straße", "STRASSE"},
      {"ΑΘΉΝΑ", "αθήνα", "ΑΘΉΝΑ"},
      {"Bad \xFF byte", "bad \xEF\xBF\xBD byte", "BAD \xEF\xBF\xBD BYTE"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toLowerText(c.text), c.lower) << c.text;
    EXPECT_EQ(toUpperText(c.text), c.upper) << c.text;
  }
}

TEST(UnicodeTextTest, WhiteSpaceAtAPlace) {
  const struct {
    const char* text;
    std::size_t at, length;
  } cases[] =
      {
          {" x", 0, 1},       {"\tx", 0, 1},    {"x y", 0, 0},
          {"a\u00A0b", 1, 2}, {"\u2000", 0, 3}, {"\u200A", 0, 3},
          {"\u202F", 0, 3},   {"\u3000", 0, 3}, {"\u200B", 0, 0},  // zero width: no blank
          {"\u00E9", 0, 0},   {"\xC2", 0, 0},   {"ab", 2, 0},
          {"\u00A0", 1, 0},  // inside a sequence
      };
  for (const auto& c : cases)
    EXPECT_EQ(whiteSpaceLengthAt(c.text, c.at), c.length) << c.text << " at " << c.at;
}

}  // namespace
}  // namespace app
