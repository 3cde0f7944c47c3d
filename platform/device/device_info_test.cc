/*
 * Checks the os-release parser on fixed text, and that the documents override can be set and
 * lifted again.
 */
#include "platform/device/device_info.h"

#include <gtest/gtest.h>

namespace device {
namespace {

TEST(DeviceInfoTest, OsReleaseFields) {
  // Covers both quote styles, escaped quotes, an unwanted key, and a comment and a line without
  // '=', which must be skipped without disturbing the other fields.
  OsRelease r = parseOsRelease(
      "# comment\nNAME=\"Debian GNU/Linux\"\nVERSION='12 (bookworm)'\n"
      "PRETTY_NAME=\"Debian \\\"x\\\" 12\"\nID=debian\nbroken line\n");
  EXPECT_EQ(r.name, "Debian GNU/Linux");
  EXPECT_EQ(r.version, "12 (bookworm)");
  EXPECT_EQ(r.prettyName, "Debian \"x\" 12");
  EXPECT_EQ(parseOsRelease("NAME=Arch\n").version, "");
}

TEST(DeviceInfoTest, PackageAndDocuments) {
  PackageInfo p = packageInfo();
  EXPECT_FALSE(p.version.empty());
  EXPECT_FALSE(p.packageName.empty());
  setDocumentsDirectoryOverride("/tmp/docs-here");
  EXPECT_EQ(documentsDirectory(), "/tmp/docs-here");
  setDocumentsDirectoryOverride(std::nullopt);
  EXPECT_NE(documentsDirectory(), "/tmp/docs-here");
}

}  // namespace
}  // namespace device
