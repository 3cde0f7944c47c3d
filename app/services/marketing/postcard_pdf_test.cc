// The postcard read back: its page, its texts through poppler and its QR code through zbarimg on
// the page drawn by pdftoppm.
#include <gtest/gtest.h>

#include "app/services/document_pdf/document_pdf_blocks.h"
#include "app/services/marketing/postcard_campaign_service.h"
#include "platform/pdf/testing/pdf_read.h"

namespace app {
namespace {

using namespace pdf::testing;  // NOLINT(google-build-using-namespace)

// Renders the layout without reading any branding. Passing std::nullopt as the company stands for
// an organization that has none.
pdf::Bytes card(const PostcardDesign& design, std::optional<std::string> company = "Acme Lawn") {
  return pdf::render(PostcardCampaignService::designDocument(design, company), _pdfTheme());
}

TEST(PostcardPdf, ACardPageWithTheCodeBoxAndTheQrOnlyWhenGiven) {
  const std::string link = "https://book.example.com/acme?src=card";
  // The headline and body use curly quotes, a long dash and an ellipsis; the texts expected below
  // are their plain forms, which shows that pdfSafeText was applied.
  const auto full = card({.headline = "Spring “tune-up” — 20% off",
                          .body = "Call us… we’ll book you in.",
                          .promoCode = "FALL25",
                          .qrLink = link});
  Read read(full);
  ASSERT_EQ(read.pages(), 1);
  double w = 0, h = 0;
  PopplerPage* page = read.page(0);
  poppler_page_get_size(page, &w, &h);
  // The page is a reference the caller owns, so it is released once its size is read.
  g_object_unref(page);
  // PDF sizes are in points, 72 to the inch: 432 by 288 is a card of 6 by 4 inches.
  EXPECT_DOUBLE_EQ(w, 432);
  EXPECT_DOUBLE_EQ(h, 288);
  const std::string text = squeezed(read.allText());
  EXPECT_EQ(missingInOrder(text, {"Acme Lawn", "Spring \"tune-up\" - 20% off",
                                  "Call us... we'll book you in.", "Mention code: FALL25"}),
            "");
  // Checked apart from the ordered texts, since the QR caption sits in its own column and its
  // place in the extracted text is not fixed.
  EXPECT_EQ(missingAny(text, {"Scan to book"}), "");

  // The skip returns from the test body, so the text checks above run without the tools and
  // everything below needs them.
  if (!hasTool("pdftoppm") || !hasTool("zbarimg")) GTEST_SKIP() << "poppler-utils or zbar-tools";
  ScratchDir dir;
  const auto png = pageOnePng(full, dir.path(), "card");
  ASSERT_FALSE(png.empty());
  EXPECT_EQ(run("zbarimg --quiet " + png.string()), "QR-Code:" + link + "\n");

  // Blank code and link: no box, no QR column; no company without branding.
  const std::string bare =
      squeezed(Read(card({.headline = "Hi", .body = "Thanks", .promoCode = "  ", .qrLink = " "},
                         std::nullopt))
                   .allText());
  EXPECT_EQ(bare.find("Mention code"), std::string::npos);
  EXPECT_EQ(bare.find("Scan to book"), std::string::npos);
  EXPECT_EQ(bare.find("Acme"), std::string::npos);
  const auto barePng = pageOnePng(card({.headline = "Hi", .body = "Thanks"}), dir.path(), "bare");
  // With no symbol on the page zbarimg prints nothing to its standard output.
  EXPECT_EQ(run("zbarimg --quiet " + barePng.string()), "");
}

}  // namespace
}  // namespace app
