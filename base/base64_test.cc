/*
 * Checks the encoder and the strict decoder against known pairs and malformed text.
 */
#include "base/base64.h"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(Base64Test, PublishedVectorsBothWays) {
  // RFC 4648, section 10.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},         {"f", "Zg=="},        {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, coded] : cases) {
    EXPECT_EQ(base64Encode(plain), coded);
    EXPECT_EQ(base64Decode(coded), std::string(plain)) << coded;
  }
  // The explicit length keeps the zero byte from ending the string early.
  const std::string binary("\xff\xd8\xff\x00\xfe\x3e\x3f", 7);
  EXPECT_EQ(base64Encode(binary), "/9j/AP4+Pw==");
  EXPECT_EQ(base64Decode("/9j/AP4+Pw=="), binary);
}

TEST(Base64Test, RefusesWhatIsNotStrictBase64) {
  // The cases with white space already fail on their length of five; "Zg==Zg==" passes the length
  // check and fails on padding inside its first group.
  for (const char* bad : {"Zg", "Zg=", "Z===", "Zm9v\n", "Zm 9v", "Zm9-", "Zm9_", "Zg==Zg==",
                          "=Zm9", "Zm=v", "!!!!"})
    EXPECT_EQ(base64Decode(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace base
