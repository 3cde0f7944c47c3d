/*
 * Checks the value types that route parameters carry: their text, their equality and hash, and for
 * uploaded files the reading of JSON. A point compares by its numbers, while an uploaded file also
 * depends on which byte buffer it shares, so a copy read from text is a different value.
 */
#include <cmath>
#include <limits>
#include <unordered_set>

#include <gtest/gtest.h>

#include "app/wexloom/lat_lng.h"
#include "app/wexloom/wx_place.h"
#include "app/wexloom/wx_uploaded_file.h"

namespace app {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Whole numbers keep a ".0" and very small ones take an exponent: -0.0000001 gives -1e-7.
TEST(LatLngTest, SerializeAndText) {
  struct Case {
    LatLng point;
    const char* serialized;
  } cases[] = {
      {{1, 2}, "1.0,2.0"},
      {{40.7128, -74.006}, "40.7128,-74.006"},
      {{-0.0000001, 180}, "-1e-7,180.0"},
      {{kNaN, 0}, "NaN,0.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.point.serialize(), c.serialized);
  EXPECT_EQ(LatLng(1, -2.5).toString(), "LatLng(lat: 1.0, lng: -2.5)");
}

TEST(LatLngTest, NumericEquality) {
  EXPECT_EQ(LatLng(1, 2), LatLng(1.0, 2.0));
  EXPECT_NE(LatLng(1, 2), LatLng(2, 1));
  LatLng nan(kNaN, 1);
  // NaN is unequal to itself, so a point that holds one does not even equal itself.
  EXPECT_FALSE(nan == nan);
  EXPECT_EQ(LatLng(0.0, 1).hash(), LatLng(0.0, 1).hash());
}

TEST(WxPlaceTest, TextEqualityAndHash) {
  WxPlace a{{1, 2}, "Shop", "1 Main St", "Springfield", "IL", "US", "62701"};
  EXPECT_EQ(a.toString(),
            "WxPlace(\n"
            "        latLng: LatLng(lat: 1.0, lng: 2.0),\n"
            "        name: Shop,\n"
            "        address: 1 Main St,\n"
            "        city: Springfield,\n"
            "        state: IL,\n"
            "        country: US,\n"
            "        zipCode: 62701,\n"
            "      )");
  WxPlace b = a;
  EXPECT_EQ(a, b);
  b.zipCode = "62702";
  EXPECT_NE(a, b);
  // Hash follows the point only.
  EXPECT_EQ(a.hash(), b.hash());
}

TEST(WxUploadedFileTest, RoundTripKeepsValuesButNotIdentity) {
  auto bytes = std::make_shared<const ByteArray>(ByteArray{0, 127, 255});
  WxUploadedFile f("photo.jpg", bytes, 2.0, 1.5, "LKO2?U%2Tw=w", "IMG_0001.JPG");
  std::string text = f.serialize();
  EXPECT_EQ(text, R"({"name":"photo.jpg","bytes":[0,127,255],"height":2.0,"width":1.5,)"
                  R"("blurHash":"LKO2?U%2Tw=w","originalFilename":"IMG_0001.JPG"})");
  WxUploadedFile back = WxUploadedFile::deserialize(text);
  EXPECT_EQ(back.name(), f.name());
  EXPECT_EQ(back.bytes(), f.bytes());
  EXPECT_EQ(back.height(), f.height());
  EXPECT_EQ(back.width(), f.width());
  EXPECT_EQ(back.blurHash(), f.blurHash());
  EXPECT_EQ(back.originalFilename(), f.originalFilename());
  // All the getters agree, yet the files differ, because `back` owns a new buffer. The next check
  // shares `bytes` with f and is equal.
  EXPECT_FALSE(back == f);
  EXPECT_EQ(WxUploadedFile("photo.jpg", bytes, 2.0, 1.5, "LKO2?U%2Tw=w", "IMG_0001.JPG"), f);

  std::unordered_set<WxUploadedFile> set{f};
  EXPECT_EQ(set.count(back), 0u);
}

TEST(WxUploadedFileTest, DeserializeDefaultsAndRejections) {
  WxUploadedFile only = WxUploadedFile::deserialize(R"({"originalFilename":"a.pdf"})");
  EXPECT_EQ(only.name(), "");
  EXPECT_TRUE(only.bytes().empty());
  EXPECT_EQ(only.height(), std::nullopt);
  EXPECT_EQ(only.width(), std::nullopt);
  EXPECT_EQ(only.blurHash(), std::nullopt);
  EXPECT_EQ(only.originalFilename(), "a.pdf");
  EXPECT_EQ(only.toString(),
            "WxUploadedFile(name: , bytes: 0, height: null, width: null, blurHash: null, "
            "originalFilename: a.pdf,)");
  // An explicit null counts as a missing key and takes the default.
  EXPECT_EQ(WxUploadedFile::deserialize(R"({"name":null,"bytes":null})").name(), "");

  // The sizes must be written as reals, so 2 is refused where 2.0 is accepted. Each byte must be a
  // whole number that fits in a byte: 256 is one too many and 1.5 is no integer.
  for (const char* bad : {R"({"height":2})", R"({"width":3})", R"({"bytes":[256]})",
                          R"({"bytes":[1.5]})", R"([1,2])", "not json", R"({"name":7})"}) {
    EXPECT_THROW(WxUploadedFile::deserialize(bad), std::invalid_argument) << bad;
  }
}

TEST(WxUploadedFileTest, NonLatinNamesSurvive) {
  // The null buffer also shows that a file without bytes can be serialized and read back.
  WxUploadedFile f("фото 写真.png", nullptr, std::nullopt, std::nullopt, std::nullopt, "");
  EXPECT_EQ(WxUploadedFile::deserialize(f.serialize()).name(), "фото 写真.png");
}

}  // namespace
}  // namespace app
