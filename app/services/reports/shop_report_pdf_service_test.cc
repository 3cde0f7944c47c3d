// The builder's PDF read back with pdfinfo, pdftotext and pdffonts: landscape Letter, every page
// headed, every row printed, the app's face or the built-in one, typographic marks made plain.
#include "app/services/reports/shop_report_pdf_service.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/services/reports/manufacturing_report_service.h"
#include "app/services/reports/shop_report_export.h"
#include "base/testing/build_paths.h"
#include "platform/intl/intl.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using Id = ShopReportTemplateId;

// Runs a shell command and returns what it wrote to standard output. The exit status is not looked
// at: a tool that cannot run gives empty text, and the expectations on its output then fail.
std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  std::array<char, 4096> buffer{};
  // fread returns 0 at the end of the output, which ends the loop; a short read is appended by its
  // own length.
  while (const std::size_t n = fread(buffer.data(), 1, buffer.size(), pipe))
    out.append(buffer.data(), n);
  pclose(pipe);
  return out;
}

// Every run of blanks made one, so pdfinfo's column padding does not matter.
std::string squeezed(const std::string& text) {
  // A blank is dropped only when the last character kept is a blank too, so "Pages:     3" becomes
  // "Pages: 3". Line breaks stay.
  std::string out;
  for (char c : text)
    if (c != ' ' || out.empty() || out.back() != ' ') out += c;
  return out;
}

// What the command line tools say about one PDF. The page texts keep their layout, the info text
// is squeezed.
struct ReadBack {
  std::string info, fonts;
  std::vector<std::string> pages;  // pdftotext of each page
};

// Writes the bytes to a temporary file, reads it with the three tools and removes it. The process
// id in the name keeps test processes running side by side from overwriting each other's file.
ReadBack readBack(const pdf::Bytes& bytes, const std::string& name) {
  const fs::path path =
      fs::temp_directory_path() / (name + "-" + std::to_string(getpid()) + ".pdf");
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the first tool opens the file.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  ReadBack out{.info = squeezed(run("pdfinfo " + path.string())),
               .fonts = run("pdffonts " + path.string())};
  const std::string text = run("pdftotext -layout " + path.string() + " -");
  // pdftotext ends each page with a form feed, so the number of pieces is the number of pages and
  // nothing after the last form feed is kept.
  std::size_t start = 0;
  for (std::size_t at; (at = text.find('\f', start)) != std::string::npos; start = at + 1)
    out.pages.push_back(text.substr(start, at - start));
  fs::remove(path);
  return out;
}

// 250 shortage lines; the first description carries the marks the built-in face lacks.
ShopReportResult shortages(std::size_t n) {
  // The column order here differs from the key order in the rows, so the printed order can only
  // come from columnIds.
  ShopReportResult r{.reportTemplate = &ShopReportBuilderService::templateById(Id::shortageAging),
                     .columnIds = {"description", "short_qty", "part_number"}};
  for (std::size_t i = 1; i <= n; ++i) {
    char part[16];
    std::snprintf(part, sizeof part, "PN-%04zu", i);
    r.rows.push_back({{"part_number", part},
                      {"description",
                       i == 1 ? "Bracket \u00b7 left \u2014 \u201cwide\u201d\u2026" : "Hinge pin"},
                      {"short_qty", "12.50"}});
  }
  return r;
}

// A fixed local time, printed as "Mar 5, 2024" in the page header and as "20240305_1407" in file
// names.
const base::DateTime kAt = base::DateTime::local(2024, 3, 5, 14, 7);

class ShopReportPdfTest : public ::testing::Test {
 protected:
  // The page header's date follows the global date locale, and the tests expect English month
  // names.
  void SetUp() override { intl::setDateLocale("en"); }
};

TEST_F(ShopReportPdfTest, EveryRowOnHeadedLandscapeLetterPagesInNunito) {
  const auto fonts = pdf::FontSet::load({base::testing::sourcePath("assets/fonts")});
  ASSERT_TRUE(fonts->hasNunito()) << fonts->problem();
  const ReadBack read =
      readBack(ShopReportPdfService::buildPdf(shortages(250), *fonts, kAt), "nunito");
  // Letter is 8.5 by 11 inches; at 72 points an inch the landscape page is 792 by 612.
  EXPECT_NE(read.info.find("Page size: 792 x 612 pts (letter)"), std::string::npos) << read.info;
  // At least two pages are needed to show that the page header repeats, and front() below needs
  // one.
  ASSERT_GE(read.pages.size(), 2u);
  EXPECT_NE(read.info.find("Pages: " + std::to_string(read.pages.size())), std::string::npos);
  std::string all;
  for (const std::string& page : read.pages) {
    EXPECT_NE(page.find("Shortage aging"), std::string::npos);
    // The source text has a middle dot here; pdfSafeText has made it a hyphen, also when the app's
    // font is loaded.
    EXPECT_NE(page.find("Baltrune Shop report - Mar 5, 2024"), std::string::npos) << page;
    EXPECT_NE(page.find(" - 250 rows"), std::string::npos);
    all += page;
  }
  // The pages are searched as one text, since which page a row lands on does not matter.
  for (int i = 1; i <= 250; ++i) {
    char part[16];
    std::snprintf(part, sizeof part, "PN-%04d", i);
    EXPECT_NE(all.find(part), std::string::npos) << part;
  }
  EXPECT_NE(all.find("Bracket - left - \"wide\"..."), std::string::npos);
  // Headings in the order the columns were chosen.
  const std::string& first = read.pages.front();
  EXPECT_LT(first.find("Description"), first.find("Short qty"));
  EXPECT_LT(first.find("Short qty"), first.find("Part"));
  EXPECT_NE(read.fonts.find("Nunito"), std::string::npos) << read.fonts;
}

TEST_F(ShopReportPdfTest, WithoutNunitoTheBuiltInFacePrintsIt) {
  // A folder that does not exist still gives a usable font set, only without the app's font.
  const auto fonts = pdf::FontSet::load({"/nonexistent/fonts"});
  ASSERT_FALSE(fonts->hasNunito());
  const ReadBack read =
      readBack(ShopReportPdfService::buildPdf(shortages(3), *fonts, kAt), "plain");
  EXPECT_EQ(read.fonts.find("Nunito"), std::string::npos) << read.fonts;
  EXPECT_NE(read.fonts.find("DejaVu"), std::string::npos) << read.fonts;
  ASSERT_EQ(read.pages.size(), 1u);
  EXPECT_NE(read.pages[0].find("PN-0003"), std::string::npos);
}

TEST_F(ShopReportPdfTest, NoRowsSaysSo) {
  const auto fonts = pdf::FontSet::load({base::testing::sourcePath("assets/fonts")});
  const ReadBack read =
      readBack(ShopReportPdfService::buildPdf(shortages(0), *fonts, kAt), "empty");
  ASSERT_EQ(read.pages.size(), 1u);
  EXPECT_NE(read.pages[0].find("No rows for the selected filters."), std::string::npos);
  EXPECT_NE(read.pages[0].find(" - 0 rows"), std::string::npos);
  // No column heading is printed, which shows that the table was left out and not just empty.
  EXPECT_EQ(read.pages[0].find("Short qty"), std::string::npos);
}

TEST(ShopReportExportTest, TheCsvGoesOutNamedAfterTheTemplate) {
  std::vector<SharedFile> shared;
  // The hook takes the file in place of the real sharing. It refers to the local vector, so it is
  // cleared right after the call, before an assertion can leave the test early.
  ManufacturingReportExportService::instance().setShare([&](SharedFile f) -> base::Future<void> {
    shared.push_back(std::move(f));
    co_return;
  });
  ShopReportResult result{.reportTemplate = &ShopReportBuilderService::templateById(Id::soMargin),
                          .columnIds = {"order_number", "margin"},
                          .rows = {{{"order_number", "=HYPERLINK(\"x\")"}, {"margin", "-37.50"}}}};
  ShopReportExport::shareBuilderResult(result).get();
  ManufacturingReportExportService::instance().setShare({});
  ASSERT_EQ(shared.size(), 1u);
  const std::string name = fs::path(shared[0].path).filename().string();
  EXPECT_EQ(name.rfind("shop_report_soMargin_", 0), 0u) << name;
  // The CSV is stamped with the time of the call, so only the prefix and the length can be
  // checked.
  EXPECT_EQ(name.size(), std::string("shop_report_soMargin_20240305_1407.csv").size());
  EXPECT_EQ(shared[0].mimeType, "text/csv");
  EXPECT_EQ(shared[0].subject, "Baltrune Sales order margin");
  const files::Bytes bytes = shared[0].contents();
  // The text starting with "=" gets an apostrophe so that a spreadsheet shows it and does not run
  // it as a formula, and its quotes are doubled as CSV requires. The negative amount starts with a
  // sign but stays a plain number.
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
            "SO,Margin\n\"'=HYPERLINK(\"\"x\"\")\",-37.50\n");
  EXPECT_EQ(ShopReportExport::pdfFileName(result, kAt), "shop_report_soMargin_20240305_1407.pdf");
}

}  // namespace
}  // namespace app
