// Label sheets read back: the texts through poppler, the QR and Code 128 symbols through zbarimg
// on the page drawn by pdftoppm, and where the tabs and codes sit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/services/scanning/material_label_service.h"
#include "base/run_loop.h"
#include "platform/intl/intl.h"
#include "platform/pdf/testing/pdf_read.h"
#include "plugins/printing/testing/fake_printer.h"

namespace app {
namespace {

using namespace pdf::testing;  // NOLINT(google-build-using-namespace)

pdf::Bytes binPdf(std::vector<MaterialBinLabel> labels, MaterialLabelOptions options = {}) {
  return MaterialLabelService::instance().buildBinLabelPdf(std::move(labels), options).get();
}
pdf::Bytes locationPdf(std::vector<MaterialLocationLabel> labels) {
  return MaterialLabelService::instance().buildLocationLabelPdf(std::move(labels), {}).get();
}

// Where a text sits, in its own letter case (the sheet's note names the manufacturer barcode too).
std::optional<Read::Rect> findExact(const Read& read, const char* needle) {
  // Searches the first page alone. The page reference is held by this function and given back at
  // the end, as is the list of matches, whether or not something was found.
  PopplerPage* page = read.page(0);
  double h = 0, w = 0;
  poppler_page_get_size(page, &w, &h);
  GList* found = poppler_page_find_text_with_options(page, needle, POPPLER_FIND_CASE_SENSITIVE);
  std::optional<Read::Rect> out;
  if (found) {
    auto* r = static_cast<PopplerRectangle*>(found->data);
    // Poppler measures y upwards from the foot of the page, while Rect counts down from its top.
    // On a 792 pt Letter page a match with y2 = 760 gets top 32. Only the first match is used.
    out = Read::Rect{r->x1, h - r->y2, r->x2, h - r->y1};
  }
  g_list_free_full(found, reinterpret_cast<GDestroyNotify>(poppler_rectangle_free));
  g_object_unref(page);
  return out;
}

std::string decoded(const pdf::Bytes& bytes, const ScratchDir& dir, const std::string& name) {
  const auto png = pageOnePng(bytes, dir.path(), name);
  // A failed drawing gives a text without any symbol in it, so a check that looks for a code fails
  // and prints this reason.
  if (png.empty()) return "(pdftoppm failed)";
  return run("zbarimg --quiet " + png.string());
}

TEST(MaterialLabelText, FallbackScanAndSheetNotesAndQuantities) {
  // The rows go through the fallback in turn: barcode first, then the maker's number when the
  // barcode is blank or missing, then nothing. Each result is trimmed, including tabs and line
  // ends.
  const struct {
    std::optional<std::string> barcode, mfg, scan;
  } scans[] = {
      {"  0036000291452 ", "M-1", "0036000291452"},
      {"   ", " ABC-1 ", "ABC-1"},
      {std::nullopt, "\tM-2\n", "M-2"},
      {"", "  ", std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : scans) {
    MaterialBinLabel label{.partId = 1, .barcode = c.barcode, .mfgPartNumber = c.mfg};
    EXPECT_EQ(label.fallbackScan(), c.scan)
        << c.barcode.value_or("-") << "/" << c.mfg.value_or("-");
  }
  EXPECT_EQ((MaterialBinLabel{.partId = 42}.qrPayload()), "BTR:P:42");
  EXPECT_EQ((MaterialLocationLabel{.id = 7, .name = "Bay"}.qrPayload()), "BTR:L:7");

  const struct {
    bool qr, barcode;
    const char* note;
  } notes[] = {
      {true, true,
       "Part number and description on every tab. Scan the QR, or the manufacturer barcode if the "
       "QR is damaged."},
      {true, false, "Part number, description, and QR on each tab."},
      {false, true, "Part number, description, and manufacturer barcode on each tab."},
      {false, false, "Part number and description only."},
  };
  for (const auto& c : notes)
    EXPECT_EQ(MaterialLabelService::binSheetNote({c.qr, c.barcode}), c.note);

  // These rows sit on the edges of the formatting: negative zero loses its sign, a million is
  // written without an exponent, and 6.0005 is not rounded to a whole number.
  const struct {
    double value;
    const char* text;
  } quantities[] = {{3.0, "3"},  {2.5, "2.5"},     {0.1, "0.1"},
                    {-0.0, "0"}, {1e6, "1000000"}, {6.0005, "6.0005"}};
  for (const auto& c : quantities)
    EXPECT_EQ(MaterialLabelService::quantityText(c.value), c.text) << c.value;
}

TEST(MaterialLabelPdf, ElevenTabsMakeTwoPagesHeadingOnTheFirst) {
  std::vector<MaterialBinLabel> labels;
  // Two columns of five rows fill a page with ten tabs, so eleven is the smallest number of labels
  // that needs a second page.
  for (int i = 1; i <= 11; ++i)
    labels.push_back({.partId = i, .partNumber = "P-" + std::to_string(i), .description = "Bolt"});
  Read read(binPdf(labels));
  ASSERT_TRUE(read.ok());
  ASSERT_EQ(read.pages(), 2);
  EXPECT_EQ(count(read.text(0), "BALTRUNE BIN LABELS"), 1);
  EXPECT_EQ(read.text(1).find("BALTRUNE"), std::string::npos) << read.text(1);
  EXPECT_EQ(missingAny(read.text(0), {"P-1", "P-10", "Scan the QR"}), "");
  EXPECT_EQ(read.text(0).find("P-11"), std::string::npos);
  // The eleventh tab opens page 2 at the top left of the content area.
  const auto eleventh = read.find(1, "P-11");
  ASSERT_TRUE(eleventh);
  // The page margin 24, the tab padding 8, the QR 72 and the row gap 8 put the text 112 pt from
  // the left edge.
  const double textLeft = 24 + 8 + 72 + 8;
  EXPECT_NEAR(eleventh->left, textLeft, 2);
  // The top must lie in the upper half of the first row, above 87 pt, which shows that page 2
  // starts with tabs at the margin and no heading.
  EXPECT_LT(eleventh->top, 24 + 126 / 2.0);
  // Tabs sit 252 + 8 apart across.
  const auto first = read.find(0, "P-1"), second = read.find(0, "P-2");
  ASSERT_TRUE(first && second);
  EXPECT_NEAR(second->left - first->left, 260, 0.5);
  EXPECT_NEAR(first->top, second->top, 0.5);
  const auto third = read.find(0, "P-3");
  ASSERT_TRUE(third);
  // The grid fills across before it goes down, so the third tab opens the second row, 126 + 8 =
  // 134 pt below the first.
  EXPECT_NEAR(third->top - first->top, 134, 0.5);
  // Nimbus Sans, the Helvetica twin, sets the sheet.
  std::string fonts;
  for (const auto& name : read.fontNames()) fonts += name + " ";
  EXPECT_NE(fonts.find("NimbusSans-Bold"), std::string::npos) << fonts;
}

TEST(MaterialLabelPdf, BinTabCodesDecodeAtTheirSizes) {
  if (!hasTool("pdftoppm") || !hasTool("zbarimg")) GTEST_SKIP() << "poppler-utils or zbar-tools";
  ScratchDir dir;
  // Without a part number the title falls back to "PART 42", and the blank barcode hands over to
  // the trimmed maker's number.
  const MaterialBinLabel part{
      .partId = 42, .description = "Hex bolt", .barcode = "   ", .mfgPartNumber = " ABC-1 "};
  // Where the bars begin and how large they are depends on the QR: with it they start at 112 pt
  // and measure 150 × 28, without it they start at 32 pt and measure 200 × 36.
  const struct {
    bool qr;
    double left, width, height;
  } sizes[] = {{true, 24 + 8 + 72 + 8, 150, 28}, {false, 24 + 8, 200, 36}};
  for (const auto& c : sizes) {
    SCOPED_TRACE(c.qr ? "with the QR" : "without the QR");
    const pdf::Bytes bytes =
        binPdf({part}, {.includeQr = c.qr, .includeManufacturerBarcode = true});
    const std::string codes = decoded(bytes, dir, c.qr ? "qr" : "bars");
    EXPECT_NE(codes.find("CODE-128:ABC-1\n"), std::string::npos) << codes;
    // The comparison with c.qr tests both ways: the QR has to be read when asked for and has to be
    // missing otherwise.
    EXPECT_EQ(codes.find("QR-Code:BTR:P:42") != std::string::npos, c.qr) << codes;
    Read read(bytes);
    EXPECT_EQ(missingInOrder(read.text(0), {"PART 42", "Hex bolt", "Manufacturer barcode"}), "");
    // The text under the bars is centred in the symbol, and the symbol ends at the tab's padding.
    const auto under = read.find(0, "ABC-1");
    ASSERT_TRUE(under);
    EXPECT_NEAR((under->left + under->right) / 2, c.left + c.width / 2, 1);
    const auto caption = findExact(read, "Manufacturer barcode");
    ASSERT_TRUE(caption);
    // The symbol follows the caption in the column, so the caption's bottom edge serves as the top
    // of the bars.
    const double symbolTop = caption->bottom;
    EXPECT_NEAR(under->bottom - symbolTop, c.height, 3);
    const int x0 = int(c.left), x1 = int(c.left + c.width);
    // The first strip, between caption and text, must hold ink. The second covers the 4 pt just
    // past the right edge and must be blank, so bars that overrun their width fail here.
    EXPECT_GT(read.darkPixels(0, x0, int(symbolTop) + 2, x1, int(under->top) - 2), 0);
    EXPECT_EQ(read.darkPixels(0, x1 + 1, int(symbolTop) + 2, x1 + 5, int(under->top) - 2), 0);
  }
}

TEST(MaterialLabelPdf, BinTabWithoutAnyBarcodeOrWithTheOptionOff) {
  const MaterialBinLabel bare{.partId = 5, .partNumber = "BARE-5", .barcode = " "};
  EXPECT_NE(Read(binPdf({bare})).text(0).find("No manufacturer barcode on this part"),
            std::string::npos);
  const std::string off =
      Read(binPdf({bare}, {.includeQr = true, .includeManufacturerBarcode = false})).text(0);
  EXPECT_EQ(off.find("No manufacturer barcode"), std::string::npos) << off;
  // The two searches differ in the case of the M: the notice has a small one, the caption above
  // the bars a capital.
  EXPECT_EQ(off.find("Manufacturer barcode"), std::string::npos) << off;
  EXPECT_NE(off.find("Part number, description, and QR on each tab."), std::string::npos);
}

TEST(MaterialLabelPdf, LocationTabsTellWhatLanded) {
  if (!hasTool("pdftoppm") || !hasTool("zbarimg")) GTEST_SKIP() << "poppler-utils or zbar-tools";
  ScratchDir dir;
  const std::vector<MaterialLocationLabel> labels = {
      {.id = 7,
       .name = "Bay 7",
       .locationType = "work_area",
       .quantity = 3.0,
       .partLabel = "P-100 Hex bolt"},
      {.id = 8, .name = "Truck 2", .locationType = "truck", .quantity = 2.5},
      {.id = 9, .name = "Shelf 9", .partLabel = "Never printed"},
  };
  const pdf::Bytes bytes = locationPdf(labels);
  Read read(bytes);
  const std::string text = read.text(0);
  EXPECT_EQ(missingAny(text, {"BALTRUNE LOCATION / DROP-OFF LABELS", "Scan to confirm drop-off.",
                              "DROP OFF", "Bay 7", "work area", "Qty landed: 3", "P-100 Hex bolt",
                              "Truck 2", "Qty landed: 2.5", "Shelf 9"}),
            "");
  EXPECT_EQ(text.find("work_area"), std::string::npos);
  EXPECT_EQ(text.find("Qty landed: 3.0"), std::string::npos);
  // The third label has a partLabel but no quantity, and the tab prints the part beneath a
  // quantity only.
  EXPECT_EQ(text.find("Never printed"), std::string::npos);
  EXPECT_EQ(count(text, "Qty landed"), 2);
  // No maker's barcode on a location sheet, though the options ask for it.
  const std::string codes = decoded(bytes, dir, "locations");
  EXPECT_NE(codes.find("QR-Code:BTR:L:7"), std::string::npos) << codes;
  EXPECT_NE(codes.find("QR-Code:BTR:L:9"), std::string::npos) << codes;
  EXPECT_EQ(codes.find("CODE-128"), std::string::npos) << codes;
}

TEST(MaterialLabelPdf, PrintedTimeInTheDefaultLocale) {
  // The check covers the date and leaves out the time of day, since the minute can turn between
  // this clock reading and the service's own.
  const base::DateTime now = base::DateTime::now().toLocal();
  const std::string text = Read(locationPdf({{.id = 1, .name = "A"}})).text(0);
  // The month is written in the locale's abbreviated form ("Dec 19, 2026").
  EXPECT_NE(text.find(intl::formatDate("yMMMd", now, intl::defaultLocale())), std::string::npos)
      << text;
  EXPECT_NE(text.find("Printed "), std::string::npos) << text;
}

// The sheets reach the print dialog under the default job name; no labels, no dialog.
TEST(MaterialLabelPrint, SheetsReachThePrintDialogAsDocument) {
  ui::MessageHub hub;
  ui::setAppEndpoint(&hub.app());
  plugins::testing::FakePrinter printer(hub);
  auto& service = MaterialLabelService::instance();

  base::runUntil(service.printBinLabels({}, {}));
  base::runUntil(service.printLocationLabels({}));
  EXPECT_TRUE(printer.jobs.empty());

  std::vector<MaterialBinLabel> bins;
  for (int i = 1; i <= 11; ++i)
    bins.push_back({.partId = i, .partNumber = "P-" + std::to_string(i)});
  base::runUntil(service.printBinLabels(bins, {.includeQr = false}));
  printer.cancel = true;  // a cancelled dialog is not an error
  base::runUntil(
      service.printLocationLabels({{.id = 5, .name = "Bay 2", .quantity = 3, .partLabel = "P-1"}}));
  // The endpoint points into the local hub, so it is cleared before the hub goes out of scope.
  ui::setAppEndpoint(nullptr);

  // The cancelled dialog still counts as a job, so the fake holds both sheets.
  ASSERT_EQ(printer.jobs.size(), 2u);
  for (const auto& job : printer.jobs) EXPECT_EQ(job.name, "Document");
  Read bin(printer.jobs[0].bytes);
  ASSERT_EQ(bin.pages(), 2);
  // Turning off the QR alone leaves the barcode option at its default of true, which selects this
  // note.
  EXPECT_EQ(missingAny(bin.text(0), {"BALTRUNE BIN LABELS",
                                     "Part number, description, and "
                                     "manufacturer barcode on each tab.",
                                     "P-10"}),
            "");
  Read location(printer.jobs[1].bytes);
  EXPECT_EQ(missingAny(location.allText(),
                       {"BALTRUNE LOCATION / DROP-OFF LABELS", "Bay 2", "Qty landed: 3", "P-1"}),
            "");
}

}  // namespace
}  // namespace app
