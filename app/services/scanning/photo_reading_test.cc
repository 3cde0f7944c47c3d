// Photos made for the test (set as a document, drawn by pdftoppm, turned and blurred by
// ImageMagick) read back through zxing-cpp and Tesseract into each reader.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/models/material_label_code.h"
#include "app/models/receipt_cost.h"
#include "app/services/scanning/label_ocr_service.h"
#include "app/services/scanning/license_plate_ocr_service.h"
#include "app/services/scanning/part_label_reader.h"
#include "app/services/scanning/vehicle_tag_ocr_service.h"
#include "app/utils/tire_size.h"
#include "base/run_loop.h"
#include "platform/images/testing/drawn_pictures.h"

namespace app {
namespace {

using images::testing::drawnPicture;
using images::testing::textLines;

// Gives each test a read() that draws blocks into a picture file in the test's own folder and
// sends that file through the real LabelOcrService, so the readers get text with genuine
// recognition noise.
class PhotoReadingTest : public ::testing::Test {
 protected:
  // Members outlive TearDown, so dir_ is still valid here. remove_all accepts a folder that does
  // not exist.
  void TearDown() override { std::filesystem::remove_all(dir_); }
  ScannedLabel read(std::vector<pdf::Block> blocks, const std::string& name,
                    const std::string& magick = "") {
    const auto path = drawnPicture(std::move(blocks), dir_, name, magick);
    // Runs the loop until the reading is finished, which lets the tests use the result as a plain
    // value.
    return base::runUntil(LabelOcrService::instance().readFile(path.string()));
  }
  // One folder per test: ctest runs the cases of this program side by side.
  const std::filesystem::path dir_ = images::testing::folderForThisTest("photo_reading_test");
};

TEST_F(PhotoReadingTest, EachReaderGetsItsValueFromAPhoto) {
  // A bag label: its bars give the barcode, the printed number under them does not replace it.
  std::vector<pdf::Block> bag = textLines({"PART NO: AB-1234", "Hex bolt M8 x 40", "Zinc plated"});
  bag.push_back(pdf::Code128{.text = "012345678905", .width = 260, .barHeight = 60});
  // The slight turn and blur stand for a hand-held photo.
  const ScannedLabel label = read(bag, "bag", "-rotate 2 -blur 0x0.6");
  EXPECT_EQ(label.barcode, "012345678905");
  // value_or("") turns a photo without recognised text into a failed comparison instead of a bad
  // access.
  EXPECT_EQ(PartLabelReader::parse(label.text.value_or("")).partNumber, "AB-1234");

  const ScannedLabel receipt =
      read(textLines({"HARDWARE CO", "HAMMER 12.99", "SUBTOTAL 12.99", "TAX 1.04", "TOTAL 14.03"}),
           "receipt", "-rotate -3 -blur 0x0.8");
  const auto cost = ReceiptCost::fromText(receipt.text.value_or(""));
  // cost is dereferenced next, so the test must stop here without one. The recognised text is
  // printed to tell a misread photo from a parser failure.
  ASSERT_TRUE(cost.has_value()) << receipt.text.value_or("(no text)");
  // The total is wanted, not the subtotal: 12.99 + 1.04 = 14.03.
  EXPECT_EQ(cost->toString(2), "14.03");

  const ScannedLabel tyre =
      read(textLines({"NORVANE", "Ridge Trax", "LT245/75R16 120/116Q LOAD RANGE E"}), "tyre",
           "-rotate 1.5");
  // The 10PR in the summary is not printed on the tyre; the parser adds it for load range E.
  EXPECT_EQ(TireSpec::parse(tyre.text).specSummary(), "LT245/75R16 120/116Q 10PR Load Range E")
      << tyre.text.value_or("(no text)");

  const ScannedLabel placard =
      read(textLines({"GVWR 6000 LBS", "GAWR FRONT 3200 LBS", "TIRE FRONT 225/65R17 35 PSI"}),
           "placard", "-rotate 3 -blur 0x0.7");
  // The axle line's 3200 must not be taken, since only the number after GVWR counts.
  EXPECT_EQ(VehicleTagOcrService::instance().parse(placard.text.value_or("")).gvwrLbs, 6000)
      << placard.text.value_or("(no text)");

  const ScannedLabel plate =
      read(textLines({"CALIFORNIA", "ABC 1234"}, 40, true), "plate", "-rotate -2 -blur 0x1");
  // The state name is dropped and the blank inside the number removed.
  EXPECT_EQ(LicensePlateOcrService::instance().extractPlate(plate.text.value_or("")), "ABC1234")
      << plate.text.value_or("(no text)");

  const ScannedLabel binTab =
      read({pdf::QrCode{.text = "BTR:P:42", .size = 140}}, "bin-tab", "-rotate 8 -blur 0x1");
  ASSERT_TRUE(binTab.barcode.has_value());
  // The QR text carries kind and id: "BTR:P:42" is part 42.
  EXPECT_EQ(MaterialLabelCode::parse(*binTab.barcode),
            (MaterialLabelCode{MaterialLabelKind::part, 42}));
}

TEST_F(PhotoReadingTest, AnUnreadableOrEmptyPhotoReadsAsNothing) {
  // Nothing has been drawn yet, so the folder may not exist, and ofstream does not create folders.
  std::filesystem::create_directories(dir_);
  for (const auto& [name, bytes] :
       {std::pair<std::string, std::string>{"empty.jpg", ""}, {"text.png", "not a picture"}}) {
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // readFile opens the file.
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    const ScannedLabel l =
        base::runUntil(LabelOcrService::instance().readFile((dir_ / name).string()));
    EXPECT_TRUE(l.isEmpty()) << name;
    // A file that cannot be read still counts as one page.
    EXPECT_EQ(l.pages, 1);
  }
  // Unlike the two files above, this is a valid picture with nothing on it.
  EXPECT_TRUE(read({pdf::Spacer{10}}, "blank").isEmpty());
}

}  // namespace
}  // namespace app
