// Barcodes and text read back from pictures drawn for the test, through zxing-cpp and Tesseract.
#include "platform/images/picture_reading.h"

#include <dlfcn.h>

#include <filesystem>
#include <fstream>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <chrono>

#include "base/run_loop.h"
#include "platform/images/testing/drawn_pictures.h"
#include "platform/images/testing/test_pictures.h"

namespace images {
namespace {

using images::testing::drawnPicture;
using images::testing::textLines;

// Drawing or writing a picture creates dir_ on demand, and TearDown removes it with everything in
// it; remove_all also accepts a folder that was never made. The results compared in the cases
// travel the whole way through the reading worker and the main loop, by way of read.
class PictureReadingTest : public ::testing::Test {
 protected:
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string write(const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories(dir_);
    const std::string path = (dir_ / name).string();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the caller gets the path and reads the file.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  PictureReading read(const std::filesystem::path& path, ReadRequest request = {}) {
    // The future completes on the main loop, so the loop has to be run here until it does;
    // blocking without running it would wait forever.
    return base::runUntil(readPicture(path.string(), std::move(request)));
  }
  // One folder per test: ctest runs the cases of this program side by side.
  const std::filesystem::path dir_ = images::testing::folderForThisTest("picture_reading_test");
};

TEST_F(PictureReadingTest, CodesAndTextComeBackFromTakenPictures) {
  struct Case {
    const char* name;
    std::vector<pdf::Block> blocks;
    std::string magick;
    std::optional<std::string> barcode;
    // An empty textHolds or zbarSays skips that check, while an empty barcode is itself an
    // expectation: no code may be found.
    std::string textHolds;
    std::string zbarSays;
  };
  std::vector<pdf::Block> bag = textLines({"PART NO: AB-1234", "Hex bolt M8 x 40"});
  bag.push_back(pdf::Code128{.text = "012345678905", .width = 260, .barHeight = 60});
  const Case cases[] = {
      {"a bin tab's QR code",
       {pdf::QrCode{.text = "BTR:P:42", .size = 150}},
       "",
       "BTR:P:42",
       "",
       "QR-Code:BTR:P:42"},
      {"a turned and blurred QR code",
       {pdf::QrCode{.text = "BTR:L:7", .size = 150}},
       "-rotate 7 -blur 0x1",
       "BTR:L:7",
       "",
       "QR-Code:BTR:L:7"},
      {"a bag label: the bars give the barcode, the text holds the printed number too", bag,
       "-rotate 2", "012345678905", "AB-1234", "CODE-128:012345678905"},
      {"printed text without a code", textLines({"GVWR 6000 LBS", "GAWR FRONT 3200 LBS"}, 18),
       "-rotate -3 -blur 0x0.8", std::nullopt, "GVWR 6000", ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The counter keeps the drawings apart in the shared folder: the second case draws case2.png
    // and, being turned, is read from case2-taken.png.
    const auto picture = drawnPicture(c.blocks, dir_, "case" + std::to_string(++n), c.magick);
    const PictureReading r = read(picture);
    EXPECT_FALSE(r.unreadable);
    EXPECT_EQ(r.barcode, c.barcode);
    if (!c.textHolds.empty()) {
      ASSERT_TRUE(r.text.has_value());
      // Only a part is looked for, since the recognised text also holds the other printed lines.
      EXPECT_NE(r.text->find(c.textHolds), std::string::npos) << *r.text;
    }
    if (!c.zbarSays.empty() && pdf::testing::hasTool("zbarimg")) {
      // A second decoder reads the same file, so when both checks fail the drawing is the likelier
      // cause, and when only the barcode check fails, the reader is. Machines without zbarimg skip
      // this.
      EXPECT_NE(images::testing::zbarRead(picture).find(c.zbarSays), std::string::npos);
    }
  }
}

TEST_F(PictureReadingTest, OnlyWhatIsAskedForIsRead) {
  std::vector<pdf::Block> blocks = textLines({"RECEIPT 14.03"});
  blocks.push_back(pdf::QrCode{.text = "BTR:P:42", .size = 120});
  const auto picture = drawnPicture(blocks, dir_, "both");
  // Fields left out of the braces keep their defaults, so this request still asks for the barcode,
  // in every format.
  const PictureReading codeOnly = read(picture, {.text = false});
  EXPECT_EQ(codeOnly.barcode, "BTR:P:42");
  EXPECT_FALSE(codeOnly.text.has_value());
  const PictureReading textOnly = read(picture, {.barcode = false});
  EXPECT_FALSE(textOnly.barcode.has_value());
  ASSERT_TRUE(textOnly.text.has_value());
  EXPECT_NE(textOnly.text->find("14.03"), std::string::npos);
  // A format list without QR codes finds none.
  EXPECT_FALSE(read(picture, {.text = false, .formats = "EAN-13|Code128"}).barcode.has_value());
}

TEST_F(PictureReadingTest, TesseractIsOpenedWithTheFirstTextReading) {
  // RTLD_NOLOAD yields a handle only when the library is already in the process and never loads
  // it, so asking does not change the answer.
  auto loaded = [] { return dlopen(TESSERACT_LIBRARY, RTLD_LAZY | RTLD_NOLOAD) != nullptr; };
  // This needs a process in which no earlier case has read text, as the library could still be
  // loaded from then.
  EXPECT_FALSE(loaded());
  std::vector<pdf::Block> blocks = textLines({"INVOICE 2291"});
  blocks.push_back(pdf::QrCode{.text = "BTR:P:7", .size = 120});
  const auto picture = drawnPicture(blocks, dir_, "first");
  // A barcode-only reading runs through the same worker, which shows that neither starting the
  // worker nor decoding a picture brings Tesseract in.
  EXPECT_EQ(read(picture, {.text = false}).barcode, "BTR:P:7");
  EXPECT_FALSE(loaded());
  const PictureReading r = read(picture, {.barcode = false});
  EXPECT_TRUE(loaded());
  ASSERT_TRUE(r.text.has_value());
  EXPECT_NE(r.text->find("2291"), std::string::npos) << *r.text;
}

TEST_F(PictureReadingTest, BadPicturesReadAsNothing) {
  // Two ways to fail: a file with no bytes at all, and one whose contents contradict its
  // extension.
  for (const auto& [name, bytes] : {std::pair<std::string, std::string>{"empty.png", ""},
                                    {"notes.jpg", "this is not a picture"}}) {
    SCOPED_TRACE(name);
    const PictureReading r = read(write(name, bytes));
    // Failure arrives as a flag in the result, not as an exception, so read returns normally here.
    EXPECT_TRUE(r.unreadable);
    EXPECT_FALSE(r.barcode || r.text);
  }
  EXPECT_TRUE(read(dir_ / "missing.png").unreadable);
  // A blank page is readable and holds nothing.
  const PictureReading blank = read(drawnPicture({pdf::Spacer{10}}, dir_, "blank"));
  // This is what tells an empty result from a failed one: both lack barcode and text, but only the
  // failed one sets unreadable.
  EXPECT_FALSE(blank.unreadable);
  EXPECT_FALSE(blank.barcode || blank.text);
}

TEST_F(PictureReadingTest, AHugePictureIsScaledBeforeReading) {
  // 40 megapixels, a QR code in the middle.
  const auto qr = drawnPicture({pdf::QrCode{.text = "BTR:P:42", .size = 150}}, dir_, "qr");
  const std::string huge = (dir_ / "huge.jpg").string();
  {
    GdkPixbuf* code = gdk_pixbuf_new_from_file(qr.c_str(), nullptr);
    ASSERT_NE(code, nullptr);
    // 7300 × 5500 is 40,150,000 pixels, and both sides exceed kReadMaxSide.
    GdkPixbuf* canvas = gdk_pixbuf_new(GDK_COLORSPACE_RGB, false, 8, 7300, 5500);
    gdk_pixbuf_fill(canvas, 0xffffffff);
    const int w = gdk_pixbuf_get_width(code) * 3, h = gdk_pixbuf_get_height(code) * 3;
    // The card drawn at 200 dpi is 1200 × 800, so tripled it is 3600 × 2400 and its corner goes to
    // (1850, 1550).
    const int x = (7300 - w) / 2, y = (5500 - h) / 2;
    // x and y are passed twice, as the area to paint and as the offset of the scaled source, so
    // that the source's first pixel lands on the area's corner. Nearest-neighbour scaling keeps
    // the edges of the code's squares sharp.
    gdk_pixbuf_composite(code, canvas, x, y, w, h, x, y, 3, 3, GDK_INTERP_NEAREST, 255);
    ASSERT_TRUE(gdk_pixbuf_save(canvas, huge.c_str(), "jpeg", nullptr, "quality", "90", nullptr));
    g_object_unref(canvas);
    g_object_unref(code);
  }
  ASSERT_TRUE(std::filesystem::exists(huge));
  const auto grey = loadGreyPicture(huge);
  ASSERT_TRUE(grey.has_value());
  EXPECT_TRUE(grey->scaled);
  // The width is the longer side, so it lands on the limit itself: the factor is 4096 / 7300,
  // about 0.56, which leaves the code about 1.7 times its drawn size.
  EXPECT_EQ(grey->width, kReadMaxSide);
  EXPECT_EQ(grey->pixels.size(), std::size_t(grey->width) * grey->height);
  const PictureReading r = read(huge, {.text = false});
  EXPECT_TRUE(r.scaled);
  EXPECT_EQ(r.barcode, "BTR:P:42");
}

TEST_F(PictureReadingTest, AVastPictureThatIsNoJpegIsNotDecoded) {
  std::filesystem::create_directories(dir_);
  const std::string vast = (dir_ / "vast.png").string();
  std::ofstream(vast, std::ios::binary) << images::testing::blankPng(20'000, 20'000);
  // The 400 million pixels must fit in under 5 MiB of file, so that a refusal cannot be put down
  // to the file's size.
  ASSERT_LT(std::filesystem::file_size(vast), 5u << 20);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(loadGreyPicture(vast).has_value());
  EXPECT_TRUE(read(vast).unreadable);
  // The limit spans both attempts, the direct one and the one on the worker; the clock starts
  // after the file is written, so making it does not count.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  // One of a size worth reading still is.
  const std::string small = (dir_ / "small.png").string();
  std::ofstream(small, std::ios::binary) << images::testing::blankPng(800, 600);
  const auto grey = loadGreyPicture(small);
  ASSERT_TRUE(grey.has_value());
  EXPECT_EQ(grey->width, 800);
  EXPECT_EQ(grey->pixels.front(), 0xff);
}

TEST_F(PictureReadingTest, FramesAlreadyDecodedAreSearchedOnTheWorker) {
  const auto picture =
      loadGreyPicture(drawnPicture({pdf::QrCode{.text = "BTR:P:9", .size = 120}}, dir_, "frame"));
  ASSERT_TRUE(picture.has_value());
  const auto found =
      base::runUntil(findBarcodes(std::make_shared<const GreyPicture>(*picture), "QRCode"));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].text, "BTR:P:9");
  EXPECT_EQ(found[0].format, "QRCode");
  // The unknown name is rejected on the worker, and the exception travels through the future to be
  // rethrown by runUntil.
  EXPECT_THROW(
      base::runUntil(findBarcodes(std::make_shared<const GreyPicture>(*picture), "NoSuchCode")),
      std::exception);
}

}  // namespace
}  // namespace images
