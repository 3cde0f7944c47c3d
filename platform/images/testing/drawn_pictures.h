// Pictures for reading tests: a small document set with platform/pdf, drawn to PNG by pdftoppm,
// then, when asked, turned or blurred by ImageMagick ("-rotate 4 -blur 0x1"), as a camera would
// take it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/pdf/pdf.h"
#include "platform/pdf/testing/pdf_read.h"

namespace images::testing {

// A folder of the running test's own, under the test temporary folder.
inline std::filesystem::path folderForThisTest(const std::string& prefix) {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::filesystem::path(::testing::TempDir()) /
         (prefix + "-" + (test ? test->name() : "none") + "-" + std::to_string(getpid()));
}

inline const pdf::FontSet& fixtureFonts() {
  static std::shared_ptr<pdf::FontSet> fonts = pdf::FontSet::load({});
  return *fonts;
}

// A card-sized page (6 × 4 inches) holding the blocks, drawn at dpi.
inline std::filesystem::path drawnPicture(std::vector<pdf::Block> blocks,
                                          const std::filesystem::path& dir, const std::string& name,
                                          const std::string& magick = "", int dpi = 200,
                                          pdf::PageFormat page = pdf::PageFormat::card()) {
  std::filesystem::create_directories(dir);
  pdf::Document doc;
  doc.page = page;
  doc.margins = pdf::Insets::all(24);
  doc.body = std::move(blocks);
  doc.gap = 6;
  doc.creationDate = "2026-01-01T00:00:00";
  const std::filesystem::path pdfFile = dir / (name + ".pdf");
  pdf::testing::writeFile(pdfFile, pdf::render(doc, fixtureFonts()));
  pdf::testing::run("pdftoppm -r " + std::to_string(dpi) + " -png -f 1 -l 1 -singlefile " +
                    pdfFile.string() + " " + (dir / name).string());
  std::filesystem::path png = dir / (name + ".png");
  EXPECT_TRUE(std::filesystem::exists(png)) << "pdftoppm drew nothing for " << name;
  if (!magick.empty()) {
    const std::filesystem::path out = dir / (name + "-taken.png");
    pdf::testing::run("convert " + png.string() + " -background white " + magick + " " +
                      out.string());
    EXPECT_TRUE(std::filesystem::exists(out)) << "ImageMagick made nothing for " << name;
    return out;
  }
  return png;
}

// Lines of text in the size given, one block each.
inline std::vector<pdf::Block> textLines(const std::vector<std::string>& lines, double size = 16,
                                         bool bold = false) {
  std::vector<pdf::Block> out;
  for (const auto& l : lines) out.push_back(pdf::Text{l, {.size = size, .bold = bold}});
  return out;
}

// What zbarimg, a decoder independent of ours, reads in the picture ("QR-Code:BTR:P:42").
inline std::string zbarRead(const std::filesystem::path& picture) {
  return pdf::testing::run("zbarimg --quiet " + picture.string());
}

}  // namespace images::testing
