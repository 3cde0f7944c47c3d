// Pictures fitted for upload, and the file chooser answered by the test.
#include "platform/images/image_pick.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/run_loop.h"
#include "engine/channels/message_hub.h"
#include "engine/channels/method_channel.h"
#include "platform/images/testing/test_pictures.h"

namespace images {
namespace {

using images::testing::blankPng;
using images::testing::decodePicture;
using images::testing::encodedPicture;

// Each row encodes a picture of the given size, fits it into a box of 1024 at quality 85, and
// decodes the result again, so format and size are read from the output bytes themselves.
TEST(ImageFitTest, PicturesAreFittedIntoTheBoxAndReencoded) {
  struct Case {
    const char* name;
    int width, height;
    const char* format;
    bool alpha;
    std::string fileName, outName, outFormat;
    int outWidth, outHeight;
  };
  // The longer side sets the scale: 900 × 2700 is scaled by 1024/2700, and 900 becomes 341.33,
  // rounded to 341. The last row holds PNG data under a name without an extension, which shows
  // that the name chooses the output format.
  const Case cases[] = {
      {"a wide PNG keeps its format and transparency", 3000, 2000, "png", true, "Shop.PNG",
       "Shop.PNG", "png", 1024, 683},
      {"a tall JPEG", 900, 2700, "jpeg", false, "site.jpeg", "site.jpeg", "jpeg", 341, 1024},
      {"exactly the box stays", 1024, 1024, "jpeg", false, "sq.jpg", "sq.jpg", "jpeg", 1024, 1024},
      {"a small picture is not enlarged", 100, 80, "jpeg", false, "tiny.jpg", "tiny.jpg", "jpeg",
       100, 80},
      {"another format becomes JPEG", 2048, 1024, "bmp", false, "scan.bmp", "scan.jpg", "jpeg",
       1024, 512},
      {"a name without a dot gets .jpg", 10, 10, "png", false, "camera", "camera.jpg", "jpeg", 10,
       10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const EncodedImage out =
        fitImage(encodedPicture(c.width, c.height, c.format, c.alpha), c.fileName, 1024, 85);
    EXPECT_EQ(out.fileName, c.outName);
    const auto d = decodePicture(out.bytes);
    EXPECT_EQ(d.format, c.outFormat);
    EXPECT_EQ(d.width, c.outWidth);
    EXPECT_EQ(d.height, c.outHeight);
  }
  // A width cap holds a wide picture to its width and leaves a tall one to the box.
  EXPECT_EQ(
      decodePicture(fitImage(encodedPicture(4000, 1000, "jpeg"), "w.jpg", 1 << 15, 95, 2560).bytes)
          .width,
      2560);
  // The box of 32768 and the width cap of 2560 both exceed 1000 × 5000, so the scale stays 1 and
  // the height is untouched.
  EXPECT_EQ(
      decodePicture(fitImage(encodedPicture(1000, 5000, "jpeg"), "t.jpg", 1 << 15, 95, 2560).bytes)
          .height,
      5000);
  EXPECT_THROW(fitImage("not a picture at all", "x.png", 1024), std::runtime_error);
  // With no bytes the write loop never runs, so the refusal has to come from closing the loader or
  // from its missing pixbuf.
  EXPECT_THROW(fitImage("", "x.jpg", 1024), std::runtime_error);
}

// Covers both branches of onSizePrepared above the pixel limit: a PNG is stopped with a message, a
// JPEG is decoded smaller and then fitted.
TEST(ImageFitTest, AVastPictureIsRefusedUnlessItIsAJpegScaledWhileDecoded) {
  try {
    fitImage(blankPng(20'000, 20'000), "vast.png", 2560);
    ADD_FAILURE() << "a 20000 x 20000 PNG was decoded";
  } catch (const std::runtime_error& e) {
    // The message carries the size from the header, so SizeCheck must be filled in before the
    // decoder is stopped.
    EXPECT_STREQ(e.what(), "The picture is too large to use (20000 \u00d7 20000 pixels).");
  }
  // 72 megapixels of JPEG come out fitted.
  const EncodedImage big = fitImage(encodedPicture(9'000, 8'000, "jpeg"), "big.jpg", 2560);
  const auto fitted = decodePicture(big.bytes);
  EXPECT_EQ(fitted.width, 2560);
  // Two scalings, each with its own rounding, lead here: 9000 × 8000 is first decoded at about
  // 8485 × 7542, then fitted to 2560. The exact ratio gives 2275.6, hence the tolerance of one
  // pixel.
  EXPECT_NEAR(fitted.height, 2276, 1);
  EXPECT_EQ(fitImage(blankPng(800, 600), "small.png", 2560).fileName, "small.png");
}

// The name comes from the decoder and is given only after the loader has closed without error,
// which the half PNG does not manage.
TEST(ImageFitTest, TheDecodedFormatIsNamedOnlyForAWholePicture) {
  const std::string png = encodedPicture(4, 3, "png");
  const struct {
    const char* name;
    std::string bytes;
    std::optional<std::string> format;
  } cases[] = {
      {"png", png, "png"},
      {"jpeg", encodedPicture(4, 3, "jpeg"), "jpeg"},
      {"webp", encodedPicture(4, 3, "webp"), "webp"},
      {"gif-like bmp is named by what it is", encodedPicture(4, 3, "bmp"), "bmp"},
      {"text", "not a picture at all", std::nullopt},
      {"empty", "", std::nullopt},
      {"a png cut short", png.substr(0, png.size() / 2), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(decodedImageFormat(c.bytes), c.format) << c.name;
}

// Counterpart of the test above: the same kind of cut-off PNG is still named here, because nothing
// past the signature is decoded.
TEST(ImageFitTest, ThePictureTypeIsReadFromTheFirstBytesOnly) {
  const std::string png = encodedPicture(4, 3, "png");
  // The GIF row is a signature followed by zero bytes, no real picture. The sound row shares the
  // RIFF tag with WebP and differs only from byte 8 on.
  const struct {
    const char* name;
    std::string bytes;
    std::optional<std::string> type;
  } cases[] = {
      {"png", png, "image/png"},
      {"png cut short still starts as one", png.substr(0, 12), "image/png"},
      {"jpeg", encodedPicture(4, 3, "jpeg"), "image/jpeg"},
      {"webp", encodedPicture(4, 3, "webp"), "image/webp"},
      {"gif", "GIF89a" + std::string(20, '\0'), "image/gif"},
      {"bmp", encodedPicture(4, 3, "bmp"), "image/bmp"},
      {"text named .jpg", "hello, this is a note", std::nullopt},
      {"RIFF of a sound", "RIFF\x10\0\0\0WAVEfmt ", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(sniffedImageType(c.bytes), c.type) << c.name;
}

TEST(ImageFitTest, ALowerQualityGivesFewerBytes) {
  // A noisy picture, so that the encoder's quality shows in the size.
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, false, 8, 256, 256);
  guchar* px = gdk_pixbuf_get_pixels(pixbuf);
  // Rows may be padded, so each one is found by the stride and not by 256 * 3.
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256 * 3; ++x)
      px[y * stride + x] = static_cast<guchar>((x * 7 + y * 13) ^ (x * y));
  gchar* buffer = nullptr;
  gsize size = 0;
  // BMP keeps the noise exactly, and the name "a.bmp" sends fitImage to the JPEG encoder, where
  // quality counts; a ".png" name would ignore it.
  ASSERT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "bmp", nullptr, nullptr));
  const std::string bmp(buffer, size);
  g_free(buffer);
  g_object_unref(pixbuf);
  EXPECT_LT(fitImage(bmp, "a.bmp", 1024, 85).bytes.size(),
            fitImage(bmp, "a.bmp", 1024, 100).bytes.size());
}

// Stands in for the desktop's file chooser. The handler on the hub's platform side records each
// call and answers with whatever chosen holds, so a test sets chosen first, runs the pick, then
// inspects calls.
class ImagePickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::setAppEndpoint(&hub_.app());
    chooser_.setMethodCallHandler([this](const ui::MethodCall& call) -> base::Future<base::Json> {
      calls.push_back(call);
      co_return chosen;
    });
  }
  // The endpoint belongs to hub_, which dies with the fixture, so it is unset first. remove_all
  // accepts a folder that was never created, as in a test that writes nothing.
  void TearDown() override {
    ui::setAppEndpoint(nullptr);
    std::filesystem::remove_all(dir_);
  }
  std::string write(const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories(dir_);
    const std::string path = dir_ + "/" + name;
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // before the path is handed out.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // One folder per test: ctest runs the cases of this program side by side.
  const std::string dir_ = ::testing::TempDir() + "image_pick_test-" +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
                           std::to_string(getpid());
  // Declared before chooser_, which is built with a pointer into it and is therefore destroyed
  // first.
  ui::MessageHub hub_;
  ui::MethodChannel chooser_{"baltrune/file_selector", &hub_.platform()};
  std::vector<ui::MethodCall> calls;
  // The initial empty array is the answer of a cancelled chooser.
  base::Json chosen = base::Json::array();
};

TEST_F(ImagePickTest, TheChosenFileComesBackFittedAndCancellingGivesNothing) {
  chosen = base::Json::array({write("porch photo.bmp", encodedPicture(2000, 1500, "bmp"))});
  auto picked = base::runUntil(pickImage({.title = "Choose a client photo"}));
  ASSERT_TRUE(picked.has_value());
  EXPECT_EQ(picked->fileName, "porch photo.jpg");
  // The default box applies: 2000 × 1500 becomes 1024 × 768.
  EXPECT_EQ(decodePicture(picked->bytes).width, 1024);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].method, "openFile");
  EXPECT_EQ(calls[0].arguments["title"], "Choose a client photo");
  EXPECT_EQ(calls[0].arguments["acceptedTypes"][0]["mimeTypes"][0], "image/png");
  // The key is left out altogether when no camera is asked for, not sent as false.
  EXPECT_FALSE(calls[0].arguments.contains("capture"));
  chosen = base::Json::array({write("flat.png", encodedPicture(40, 30, "png"))});
  ASSERT_TRUE(base::runUntil(pickImage({.camera = true})).has_value());
  EXPECT_EQ(calls.back().arguments["capture"], true) << "a phone's browser offers its camera";

  chosen = base::Json::array();
  EXPECT_FALSE(base::runUntil(pickImage()).has_value());

  // The name would pass for a picture, but the content decides: the decoder refuses the text and
  // the error comes out of the awaited future.
  chosen = base::Json::array({write("notes.png", "plain text")});
  EXPECT_THROW(base::runUntil(pickImage()), std::runtime_error);
  // This path was never written, so opening the file fails before any decoding.
  chosen = base::Json::array({dir_ + "/gone.jpg"});
  EXPECT_THROW(base::runUntil(pickImage()), std::runtime_error);
}

// The two pictures differ in shape, so a height of 400 can only belong to the second one, which
// proves the order.
TEST_F(ImagePickTest, SeveralPicturesComeBackInTheOrderChosen) {
  chosen = base::Json::array({write("front.bmp", encodedPicture(400, 300, "bmp")),
                              write("back.png", encodedPicture(300, 400, "png"))});
  const auto picked = base::runUntil(pickImages({.title = "Choose receipt photos"}));
  ASSERT_EQ(picked.size(), 2u);
  EXPECT_EQ(picked[0].fileName, "front.jpg");
  EXPECT_EQ(decodePicture(picked[1].bytes).height, 400);
  EXPECT_EQ(calls.at(0).arguments["multiple"], true);
  chosen = base::Json::array();
  EXPECT_TRUE(base::runUntil(pickImages()).empty());
}

TEST_F(ImagePickTest, APhotoLivesInThePrivateFolderUntilLetGo) {
  // At 3000 wide the photo exceeds the default cap of 2560 and comes out as 2560 × 853.
  chosen = base::Json::array({write("label.bmp", encodedPicture(3000, 1000, "bmp"))});
  auto photo = base::runUntil(takePhoto({.title = "Photograph the label"}));
  ASSERT_TRUE(photo.has_value());
  // A copy, because the path is still needed after the photo has been let go.
  const std::string path = (*photo)->path();
  EXPECT_EQ(calls.at(0).arguments["title"], "Photograph the label");
  namespace fs = std::filesystem;
  ASSERT_TRUE(fs::exists(path));
  // The folder grants everything to its owner and nothing to anybody else.
  EXPECT_EQ(fs::status(fs::path(path).parent_path()).permissions() & fs::perms::all,
            fs::perms::owner_all);
  EXPECT_EQ(fs::status(path).permissions() & (fs::perms::group_all | fs::perms::others_all),
            fs::perms::none);
  const EncodedImage read = readPhoto(**photo);
  EXPECT_EQ(read.fileName, fs::path(path).filename().string());
  EXPECT_EQ(decodePicture(read.bytes).width, 2560);
  // Resets the shared pointer inside the optional. It is the last holder, so ~TempPhoto removes
  // the file at once.
  photo->reset();
  EXPECT_FALSE(fs::exists(path));

  chosen = base::Json::array();
  EXPECT_FALSE(base::runUntil(takePhoto()).has_value());
}

}  // namespace
}  // namespace images
