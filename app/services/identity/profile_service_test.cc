// What the my-account screen reads from a user's metadata, the stored name and type of a picture,
// and the fitting of pictures into 512 × 512 before upload.
#include "app/services/identity/profile_service.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace app {
namespace {

TEST(ProfileServiceTest, TheFieldsFallBackFromKeyToKey) {
  struct Case {
    const char* name;
    base::Json metadata;
    std::string accountPhone, displayName, phone;
  };
  const Case cases[] = {
      {"full name and phone number", {{"full_name", " Ann Lee "}, {"name", "Ann"}, {"phone_number", "701"}},
       "", "Ann Lee", "701"},
      {"only a name", {{"name", "  Bo  "}}, "", "Bo", ""},
      {"a blank full name gives way", {{"full_name", "   "}, {"name", "Cy"}}, "", "Cy", ""},
      {"phone when phone_number is missing", {{"phone", "555"}}, "+1 999", "", "555"},
      {"the account's phone last", base::Json::object(), "+1 999", "", "+1 999"},
      {"an emptied phone_number stays empty", {{"phone_number", ""}, {"phone", "555"}}, "+1 999",
       "", ""},
  };
  for (const auto& c : cases) {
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
  const Case cases[] = {
      {"Me.PNG", "png", "image/png"},  {"photo.jpeg", "jpeg", "image/jpeg"},
      {"a.b.webp", "webp", "image/webp"}, {"IMG_0001.heic", "heic", "image/jpeg"},
      {"avatar", "jpg", "image/jpeg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fileName);
    const std::string extension = ProfileService::avatarExtension(c.fileName);
    EXPECT_EQ(extension, c.extension);
    EXPECT_EQ(ProfileService::avatarContentType(extension), c.contentType);
  }
  EXPECT_EQ(ProfileService::avatarPath("u-1", "png"), "user-avatars/u-1/avatar.png");
}

// A picture of that size in that gdk-pixbuf format, half transparent when it has alpha.
std::string encoded(int width, int height, const char* format, bool alpha = false) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, width, height);
  gdk_pixbuf_fill(pixbuf, alpha ? 0x3366cc80 : 0x3366ccff);
  gchar* buffer = nullptr;
  gsize size = 0;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, format, nullptr, nullptr));
  std::string bytes(buffer, size);
  g_free(buffer);
  g_object_unref(pixbuf);
  return bytes;
}

struct Decoded {
  int width = 0, height = 0;
  std::string format;
};
Decoded decode(const std::string& bytes) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  EXPECT_TRUE(gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()),
                                      bytes.size(), nullptr));
  EXPECT_TRUE(gdk_pixbuf_loader_close(loader, nullptr));
  Decoded d;
  GdkPixbuf* p = gdk_pixbuf_loader_get_pixbuf(loader);
  d.width = gdk_pixbuf_get_width(p);
  d.height = gdk_pixbuf_get_height(p);
  gchar* format = gdk_pixbuf_format_get_name(gdk_pixbuf_loader_get_format(loader));
  d.format = format;
  g_free(format);
  g_object_unref(loader);
  return d;
}

TEST(ProfileServiceTest, PicturesAreFittedInto512AndReencoded) {
  struct Case {
    const char* name;
    int width, height;
    const char* format;
    bool alpha;
    std::string fileName, outName, outFormat;
    int outWidth, outHeight;
  };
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
    const PickedImage out = fitAvatarImage(encoded(c.width, c.height, c.format, c.alpha), c.fileName);
    EXPECT_EQ(out.fileName, c.outName);
    const Decoded d = decode(out.bytes);
    EXPECT_EQ(d.format, c.outFormat);
    EXPECT_EQ(d.width, c.outWidth);
    EXPECT_EQ(d.height, c.outHeight);
  }
  EXPECT_THROW(fitAvatarImage("not a picture at all", "x.png"), std::runtime_error);
}

}  // namespace
}  // namespace app
