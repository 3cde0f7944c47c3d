// Case mapping: plain ASCII takes a short way round, and must map exactly as the full Unicode
// mapping does; other text still goes through it.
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

}  // namespace
}  // namespace app
