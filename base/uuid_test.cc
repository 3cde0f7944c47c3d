#include "base/uuid.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace base {
namespace {

TEST(UuidV5Test, PublishedVectors) {
  struct Case {
    std::string_view nameSpace, name, uuid;
  } cases[] = {
      // RFC 9562, appendix A.4.
      {kUuidNamespaceDns, "www.example.com", "2ed6657d-e927-568b-95e1-2665a8aea6a2"},
      {kUuidNamespaceDns, "python.org", "886313e1-3b8a-5372-9b90-0c9aee199e5d"},
      // Upper-case namespace text reads the same.
      {"6BA7B810-9DAD-11D1-80B4-00C04FD430C8", "python.org",
       "886313e1-3b8a-5372-9b90-0c9aee199e5d"},
  };
  for (const auto& c : cases) EXPECT_EQ(uuidV5(c.nameSpace, c.name), c.uuid) << c.name;
}

TEST(UuidV5Test, StableVersionedAndDistinct) {
  const auto a = uuidV5(kUuidNamespaceUrl, "baltrune:house-buy:1");
  EXPECT_EQ(a, uuidV5(kUuidNamespaceUrl, "baltrune:house-buy:1"));
  EXPECT_NE(a, uuidV5(kUuidNamespaceUrl, "baltrune:house-buy:2"));
  ASSERT_EQ(a.size(), 36u);
  EXPECT_EQ(a[14], '5');
  EXPECT_NE(std::string_view("89ab").find(a[19]), std::string_view::npos);
  // Bytes of the name as given, not text of a locale: a UTF-8 name hashes its bytes.
  EXPECT_NE(uuidV5(kUuidNamespaceUrl, "caf\xc3\xa9"), uuidV5(kUuidNamespaceUrl, "cafe"));
}

TEST(UuidV5Test, RefusesANamespaceThatIsNoUuid) {
  for (const char* bad : {"", "6ba7b810", "6ba7b810-9dad-11d1-80b4-00c04fd430cz",
                          "6ba7b8109dad11d180b400c04fd430c8", "6ba7b810-9dad-11d1-80b4-00c04fd430c8-"})
    EXPECT_THROW(uuidV5(bad, "x"), std::invalid_argument) << bad;
}

}  // namespace
}  // namespace base
