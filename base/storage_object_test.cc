/*
 * Runs a table of stored values through storageObjectName and compares each result with the
 * expected name or nullopt.
 */
#include "base/storage_object.h"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(StorageObjectTest, ANameOrAnOlderPrivateAddressNamesItsObject) {
  // A bucket followed by a key of three parts; the rows below put an address before it or spoil it
  // in one place.
  const std::string object = "roadside-photos/5b1e0c2a-0f4e-4d6c-9d1e-2f3a4b5c6d7e/12/a1.jpg";
  const struct {
    std::string stored;
    // nullopt means the value is refused. A value that does not match the address pattern is
    // tested whole as a name, so the public, sign and ftp rows fail on the colon after their
    // scheme. The ".." row fails because a part may not start with a dot, and the row ending in a
    // slash because its last part is empty.
    std::optional<std::string> name;
  } cases[] = {
      {object, object},
      {"http://127.0.0.1:54321/storage/v1/object/authenticated/" + object, object},
      {"http://localhost:9/storage/v1/object/authenticated/" + object, object},
      {"http://[::1]:80/storage/v1/object/authenticated/" + object, object},
      {"https://api.example.test/storage/v1/object/authenticated/" + object, object},
      {"bucket/key", "bucket/key"},
      // Not an object of our storage's private route, or not a plain name.
      {"bucket", std::nullopt},
      {"", std::nullopt},
      {"/" + object, std::nullopt},
      {"https://evil.test/x.jpg", std::nullopt},
      {"http://localhost/storage/v1/object/public/" + object, std::nullopt},
      {"http://localhost/storage/v1/object/sign/" + object + "?token=x", std::nullopt},
      {"ftp://localhost/storage/v1/object/authenticated/" + object, std::nullopt},
      {"http://a@localhost/storage/v1/object/authenticated/" + object, std::nullopt},
      {object + "?download=1", std::nullopt},
      {object + "#x", std::nullopt},
      {"roadside-photos/org/1/../../other/1/x.jpg", std::nullopt},
      {"roadside-photos//1/x.jpg", std::nullopt},
      {"roadside-photos/org/1/", std::nullopt},
      {"roadside-photos/org\\1/x.jpg", std::nullopt},
      {"roadside-photos/org/1/x y.jpg", std::nullopt},
  };
  // The stored value is printed on a mismatch, since the rows have no other label.
  for (const auto& c : cases) EXPECT_EQ(storageObjectName(c.stored), c.name) << c.stored;
}

}  // namespace
}  // namespace base
