/*
 * Lays a report result out as a document and renders it to bytes. The one-argument buildPdf
 * supplies the app's fonts and the current time to the static overload, which renders what
 * document() returns. document() needs no fonts and reads no clock, so the same result, time and
 * date locale give the same layout.
 */
#include "app/services/reports/shop_report_pdf_service.h"

#include <string>
#include <utility>
#include <vector>

#include "app/services/document_pdf/document_pdf_blocks.h"
#include "platform/intl/intl.h"

namespace app {

namespace {

constexpr pdf::Color kGrey = pdf::Color::hex(0x616161);
constexpr pdf::Color kHeadingFill = pdf::Color::hex(0xE0E0E0);
constexpr pdf::Color kCellBorder = pdf::Color::hex(0xBDBDBD);

// Report text passes through pdfSafeText here, so titles, headings and cells may hold typographic
// marks the built-in face lacks.
pdf::Text cellText(const std::string& text, double size, bool bold = false) {
  return pdf::Text{pdfSafeText(text), {.size = size, .bold = bold}};
}

}  // namespace

ShopReportPdfService& ShopReportPdfService::instance() {
  // Created on first use and never deleted, so it stays valid for code that runs while the program
  // shuts down.
  static ShopReportPdfService* service = new ShopReportPdfService();
  return *service;
}

pdf::Document ShopReportPdfService::document(const ShopReportResult& result,
                                             const base::DateTime& at) {
  const std::string title = result.reportTemplate ? result.reportTemplate->title : "";
  const std::string stamp = intl::formatDate("yMMMd", at) + " " + intl::formatDate("jm", at);
  pdf::Document doc{.page = pdf::PageFormat::letterLandscape(),
                    .margins = pdf::Insets::all(28),
                    .headerGap = 10,
                    .title = pdfSafeText(title)};
  doc.header = {
      cellText(title, 16, true),
      pdf::Spacer{2},
      pdf::Text{pdfSafeText("Baltrune Shop report \u00b7 " + stamp + " \u00b7 " +
                            std::to_string(result.rows.size()) + " rows"),
                {.size = 9, .color = kGrey}},
  };
  // With no rows the page keeps its header, which then says "0 rows", and a sentence takes the
  // place of the table and its headings.
  if (result.rows.empty()) {
    doc.body.push_back(cellText("No rows for the selected filters.", 9));
    return doc;
  }
  // One default column for each column id. The headings and the cells below must come in that same
  // number and order.
  pdf::Table table{.columns = std::vector<pdf::TableColumn>(result.columnIds.size()),
                   .headerFill = kHeadingFill,
                   .border = kCellBorder,
                   .borderWidth = 0.4,
                   .cellPadding = pdf::Insets::symmetric(3, 4),
                   .cellAlign = pdf::VAlign::Center,
                   .repeatHeader = true};
  pdf::TableRow heading;
  for (const std::string& header : result.headers())
    heading.cells.push_back(cellText(header, 8, true));
  table.header.push_back(std::move(heading));
  table.rows.reserve(result.rows.size());
  for (const ShopReportRow& row : result.rows) {
    pdf::TableRow line;
    line.cells.reserve(result.columnIds.size());
    for (const std::string& id : result.columnIds) {
      // A row is a map and may lack a column. The missing value becomes a blank cell, because
      // skipping it would shift the later cells to the left.
      auto it = row.find(id);
      line.cells.push_back(cellText(it == row.end() ? std::string() : it->second, 7));
    }
    table.rows.push_back(std::move(line));
  }
  doc.body.push_back(std::move(table));
  return doc;
}

pdf::Bytes ShopReportPdfService::buildPdf(const ShopReportResult& result, const pdf::FontSet& fonts,
                                          const base::DateTime& at) {
  return pdf::render(document(result, at), fonts);
}

pdf::Bytes ShopReportPdfService::buildPdf(const ShopReportResult& result) {
  return buildPdf(result, _pdfTheme(), base::DateTime::now());
}

}  // namespace app
