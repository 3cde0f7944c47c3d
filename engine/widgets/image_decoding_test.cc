// Decoding pictures from their bytes: the formats by signature and by sniffing, premultiplied
// pixels, bytes that are no picture, and one decoding per bytes object while it is in use.
#include "engine/widgets/image_decoding.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <string>

namespace ui {
namespace {

// Two pixels, opaque red and half-transparent white, saved in the format gdk-pixbuf names.
ImageBytes twoPixels(const char* format, bool alpha = true) {
  static const guchar rgba[] = {255, 0, 0, 255, 255, 255, 255, 128};
  static const guchar rgb[] = {255, 0, 0, 255, 255, 255};
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(alpha ? rgba : rgb, GDK_COLORSPACE_RGB, alpha, 8,
                                               2, 1, alpha ? 8 : 6, nullptr, nullptr);
  gchar* buffer = nullptr;
  gsize size = 0;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, format, nullptr, nullptr));
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(buffer, buffer + size);
  g_free(buffer);
  g_object_unref(pixbuf);
  return bytes;
}

TEST(ImageDecoding, EachFormatDecodesToPremultipliedPixels) {
  // PNG (read by Cairo) and JPEG are told by their signature, BMP by gdk-pixbuf's sniffing.
  const struct {
    const char* format;
    bool alpha;
  } cases[] = {{"png", true}, {"png", false}, {"jpeg", false}, {"bmp", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.format) + (c.alpha ? " with alpha" : ""));
    const auto image = decodedImage(twoPixels(c.format, c.alpha));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 2);
    EXPECT_EQ(image->height, 1);
    ASSERT_EQ(image->pixels.size(), 2u);
    if (c.alpha) {
      EXPECT_EQ(image->pixels[0], 0xffff0000u);
      EXPECT_EQ(image->pixels[1], 0x80808080u);  // white at half strength, alpha 128
    } else {
      EXPECT_EQ(image->pixels[0] >> 24, 0xffu);
      EXPECT_EQ(image->pixels[1] >> 24, 0xffu);
    }
  }
}

TEST(ImageDecoding, BytesThatAreNoPictureDecodeToNothing) {
  const auto png = twoPixels("png");
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
  } cases[] = {{"nothing", {}},
               {"text", {'h', 'e', 'l', 'l', 'o'}},
               {"a PNG signature alone", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}},
               {"a cut-off PNG", {png->begin(), png->begin() + png->size() / 2}},
               {"a JPEG signature and noise", {0xff, 0xd8, 0xff, 1, 2, 3, 4, 5}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(c.bytes);
    EXPECT_FALSE(imageDecodes(bytes));
    EXPECT_FALSE(decodedImage(bytes));
  }
  EXPECT_FALSE(imageDecodes(nullptr));
  EXPECT_FALSE(decodedImage(nullptr));
}

TEST(ImageDecoding, OneDecodingServesABytesObjectWhileItIsInUse) {
  const auto bytes = twoPixels("png");
  // The check keeps its decoding for the picture that follows.
  ASSERT_TRUE(imageDecodes(bytes));
  const auto first = decodedImage(bytes);
  EXPECT_EQ(decodedImage(bytes), first);
  // The same bytes in another object are decoded on their own.
  const auto copy = std::make_shared<const std::vector<std::uint8_t>>(*bytes);
  const auto other = decodedImage(copy);
  ASSERT_TRUE(other);
  EXPECT_NE(other, first);
  EXPECT_EQ(other->pixels, first->pixels);
}

TEST(ImageDecoding, APictureNoLongerInUseIsDecodedAgain) {
  const auto bytes = twoPixels("png");
  std::weak_ptr<const DecodedImage> gone = decodedImage(bytes);
  EXPECT_TRUE(gone.expired());  // nothing holds a decoding nobody uses
  const auto again = decodedImage(bytes);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->pixels.size(), 2u);
  EXPECT_TRUE(imageDecodes(bytes));
}

}  // namespace
}  // namespace ui
