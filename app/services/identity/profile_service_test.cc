// What the my-account screen reads from a user's metadata, the stored name and type of a picture,
// and the fitting of pictures into 512 × 512 before upload.
#include "app/services/identity/profile_service.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/images/testing/test_pictures.h"

namespace app {
namespace {

// The two fields fall back by different rules. A full_name of blanks gives way to name, so "Cy" is
// shown, while an empty phone_number still wins over a filled phone and over the account's number.
TEST(ProfileServiceTest, TheFieldsFallBackFromKeyToKey) {
  struct Case {
    const char* name;
    base::Json metadata;
    std::string accountPhone, displayName, phone;
  };
  const Case cases[] = {
      {"full name and phone number",
       {{"full_name", " Ann Lee "}, {"name", "Ann"}, {"phone_number", "701"}},
       "",
       "Ann Lee",
       "701"},
      {"only a name", {{"name", "  Bo  "}}, "", "Bo", ""},
      {"a blank full name gives way", {{"full_name", "   "}, {"name", "Cy"}}, "", "Cy", ""},
      {"phone when phone_number is missing", {{"phone", "555"}}, "+1 999", "", "555"},
      {"the account's phone last", base::Json::object(), "+1 999", "", "+1 999"},
      {"an emptied phone_number stays empty",
       {{"phone_number", ""}, {"phone", "555"}},
       "+1 999",
       "",
       ""},
  };
  for (const auto& c : cases) {
    // All cases share the same expectation lines, so the trace is what names the failing one.
    SCOPED_TRACE(c.name);
    supabase::User user;
    user.userMetadata = c.metadata;
    user.phone = c.accountPhone;
    const auto fields = ProfileService::fieldsOf(user);
    EXPECT_EQ(fields.displayName, c.displayName);
    EXPECT_EQ(fields.phone, c.phone);
  }
}

TEST(ProfileServiceTest, ThePicturesExtensionNamesItsPathAndType) {
  struct Case {
    std::string fileName, extension, contentType;
  };
  // "Me.PNG" needs the lower-casing to find its type, "a.b.webp" shows that the last dot counts,
  // and "avatar" has no dot at all.
  const Case cases[] = {
      {"Me.PNG", "png", "image/png"},     {"photo.jpeg", "jpeg", "image/jpeg"},
      {"a.b.webp", "webp", "image/webp"}, {"IMG_0001.heic", "heic", "image/jpeg"},
      {"avatar", "jpg", "image/jpeg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fileName);
    const std::string extension = ProfileService::avatarExtension(c.fileName);
    EXPECT_EQ(extension, c.extension);
    // Passes on the extension just computed, chaining the two functions the way the upload does.
    EXPECT_EQ(ProfileService::avatarContentType(extension), c.contentType);
  }
  EXPECT_EQ(ProfileService::avatarPath("u-1", "png"), "user-avatars/u-1/avatar.png");
}

// A picture of that size in that gdk-pixbuf format, half transparent when it has alpha.
using images::testing::decodePicture;
using images::testing::encodedPicture;

TEST(ProfileServiceTest, PicturesAreFittedInto512AndReencoded) {
  struct Case {
    const char* name;
    int width, height;
    const char* format;
    bool alpha;
    std::string fileName, outName, outFormat;
    int outWidth, outHeight;
  };
  // The longer side becomes 512 and the other follows in proportion: 800 × 512 / 1200 is 341.3 and
  // gives 341, while 600 × 512 / 1800 is 170.7 and gives 171, so the result is rounded and not cut
  // off. The 100 × 80 picture already fits and keeps its size.
  const Case cases[] = {
      {"a wide PNG keeps its format", 1200, 800, "png", true, "Me.PNG", "Me.PNG", "png", 512, 341},
      {"a tall JPEG", 600, 1800, "jpeg", false, "shot.jpeg", "shot.jpeg", "jpeg", 171, 512},
      {"a small picture is not enlarged", 100, 80, "jpeg", false, "tiny.jpg", "tiny.jpg", "jpeg",
       100, 80},
      {"another format becomes JPEG", 900, 900, "bmp", false, "scan.bmp", "scan.jpg", "jpeg", 512,
       512},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PickedImage out =
        fitAvatarImage(encodedPicture(c.width, c.height, c.format, c.alpha), c.fileName);
    // The name has to change along with the encoding, as for the bitmap, since the upload derives
    // the path and content type from the name.
    EXPECT_EQ(out.fileName, c.outName);
    // Decodes the output again, so format and size are those of the bytes themselves and not what
    // the name claims.
    const auto d = decodePicture(out.bytes);
    EXPECT_EQ(d.format, c.outFormat);
    EXPECT_EQ(d.width, c.outWidth);
    EXPECT_EQ(d.height, c.outHeight);
  }
  // The content decides: a name ending in ".png" does not help data that cannot be decoded.
  EXPECT_THROW(fitAvatarImage("not a picture at all", "x.png"), std::runtime_error);
}

}  // namespace
}  // namespace app
