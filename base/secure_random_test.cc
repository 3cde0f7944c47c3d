/*
 * Checks UUID text twice over: fixed bytes must give exact text, and freshly drawn ones must match
 * the pattern and not repeat.
 */
#include "base/secure_random.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace base {
namespace {

TEST(SecureRandomTest, UuidTextCarriesVersionFourAndTheVariantWhateverTheBytes) {
  const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  struct Case {
    std::array<std::uint8_t, 16> bytes;
    const char* text;
  };
  // In the last row byte 6 turns from 0x1e to 0x4e and byte 8 from 0x4d to 0x8d; the other bytes
  // print unchanged.
  const Case cases[] = {
      {{}, "00000000-0000-4000-8000-000000000000"},
      {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
        0xff},
       "ffffffff-ffff-4fff-bfff-ffffffffffff"},
      {{0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0x1e, 0xf0, 0x4d, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06,
        0x07},
       "12345678-9abc-4ef0-8d01-020304050607"},
  };
  for (const Case& c : cases) EXPECT_EQ(uuidV4Of(c.bytes), c.text);
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    const std::string u = uuidV4();
    EXPECT_TRUE(std::regex_match(u, form)) << u;
    // insert reports false in second when the set already holds the text.
    EXPECT_TRUE(seen.insert(u).second) << "repeated " << u;
  }
}

}  // namespace
}  // namespace base
