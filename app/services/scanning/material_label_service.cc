/*
 * Turns part and location labels into Letter sheets of tabs, renders them as PDF and hands them to
 * the print dialog. labelsForParts() reads bin labels for the current organization from the
 * backend, while location labels come from the caller. A print call awaits the matching build
 * call, which has one tab made per label, lets sheet() put the heading and the grid around them,
 * and renders the result. Both kinds of tab share one frame and one set of sizes, so a change to
 * those constants moves both sheets. The service keeps no labels between calls.
 */
#include "app/services/scanning/material_label_service.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "app/backend/supabase/database/tables/all_tables.h"
#include "app/models/material_label_code.h"
#include "app/services/document_pdf/document_pdf_blocks.h"
#include "app/services/identity/auth_service.h"
#include "app/utils/real_text.h"
#include "app/utils/unicode_text.h"
#include "platform/intl/intl.h"
#include "plugins/printing/printing.h"

namespace app {
namespace {

using pdf::Block;
using pdf::Text;
using pdf::TextStyle;

// The query takes this as its row limit, so 450 matching parts give 400 labels and the caller sees
// the cut by comparing counts.
constexpr std::int64_t kMaxLabels = 400;
// The sizes settle how many tabs fit a page. Inside the 24 pt margins Letter leaves 564 × 744 pt;
// two tabs and a gap take 512 across, five rows and four gaps take 662 down, and a sixth row would
// need 796.
constexpr double kTabWidth = 252, kTabHeight = 126, kTabGap = 8, kTabPadding = 8;
constexpr double kQrSize = 72;
constexpr pdf::Color kGrey = pdf::Color::hex(0x616161);

std::optional<std::string> trimmed(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string value = trimText(*text);
  if (value.empty()) return std::nullopt;
  return value;
}

// Does not trim, so a text of blanks counts as present here, unlike in trimmed().
bool present(const std::optional<std::string>& text) {
  return text && !text->empty();
}

Text styled(std::string text, double size, bool bold = false, pdf::Color color = {}) {
  return Text{std::move(text), TextStyle{.size = size, .bold = bold, .color = color}};
}

// One tab: the QR when asked for, then the text column, the row centred in the frame.
Block tab(const std::string& payload, MaterialLabelOptions options, pdf::Column text) {
  text.height = kTabHeight - 2 * kTabPadding;
  pdf::Row row{.gap = 8, .align = pdf::VAlign::Center};
  if (options.includeQr) {
    row.children.push_back(pdf::QrCode{payload, kQrSize});
    // Ratios run parallel to the children, so each push needs its partner. The QR keeps its own
    // width at 0 and the text takes what is left at 1.
    row.ratios.push_back(0);
  }
  row.children.push_back(std::move(text));
  row.ratios.push_back(1);
  return pdf::Box{.children = {std::move(row)},
                  .padding = pdf::Insets::all(kTabPadding),
                  .border = kGrey,
                  .borderWidth = 1,
                  .width = kTabWidth,
                  .height = kTabHeight};
}

pdf::Document sheet(std::string heading, std::string note, std::vector<Block> tabs) {
  pdf::Document doc;
  doc.page = pdf::PageFormat::letter();
  doc.margins = pdf::Insets::all(24);
  doc.faces = pdf::Faces::nimbusSans;
  doc.body.push_back(styled(std::move(heading), 12, true));
  doc.body.push_back(styled(std::move(note), 9, false, kGrey));
  doc.body.push_back(pdf::Spacer{10});
  doc.body.push_back(pdf::Grid{.cells = std::move(tabs),
                               .columns = 2,
                               .cellWidth = kTabWidth,
                               .cellHeight = kTabHeight,
                               .gapX = kTabGap,
                               .gapY = kTabGap});
  return doc;
}

}  // namespace

std::string MaterialBinLabel::qrPayload() const {
  return MaterialLabelCode::partPayload(partId);
}

std::optional<std::string> MaterialBinLabel::fallbackScan() const {
  if (auto code = trimmed(barcode)) return code;
  return trimmed(mfgPartNumber);
}

std::string MaterialLocationLabel::qrPayload() const {
  return MaterialLabelCode::locationPayload(id);
}

MaterialLabelService& MaterialLabelService::instance() {
  // Created on first use and never destroyed, so it stays valid for code that runs while the
  // process exits.
  static MaterialLabelService* service = new MaterialLabelService();
  return *service;
}

base::Future<std::vector<MaterialBinLabel>> MaterialLabelService::labelsForParts(
    std::vector<std::int64_t> partIds) {
  std::vector<MaterialBinLabel> labels;
  if (partIds.empty()) co_return labels;
  const auto& context = AuthService::instance().organizationContext();
  // Another organization's part never gets a tab, whatever ids a caller hands in.
  if (!context) co_return labels;
  std::vector<base::Json> ids(partIds.begin(), partIds.end());
  // The organization id is copied into the query before the wait, so a switch of organization in
  // the meantime does not alter it.
  const auto rows = co_await PartsTable().queryRows(
      [ids = std::move(ids), org = context->organizationId](supabase::PostgrestQuery q) {
        return q.in("id", ids).eq("organization_id", org);
      },
      kMaxLabels);
  labels.reserve(rows.size());
  for (const auto& row : rows)
    labels.push_back({.partId = row.id(),
                      .partNumber = row.partNumber(),
                      .description = row.description(),
                      .barcode = row.barcode(),
                      .mfgPartNumber = row.mfgPartNumber()});
  co_return labels;
}

std::string MaterialLabelService::binSheetNote(MaterialLabelOptions options) {
  if (options.includeQr && options.includeManufacturerBarcode)
    return "Part number and description on every tab. Scan the QR, or the manufacturer barcode if "
           "the QR is damaged.";
  if (options.includeQr) return "Part number, description, and QR on each tab.";
  if (options.includeManufacturerBarcode)
    return "Part number, description, and manufacturer barcode on each tab.";
  return "Part number and description only.";
}

std::string MaterialLabelService::quantityText(double quantity) {
  // Whole numbers below 1e15 are exact in a double and need at most 15 digits and a sign, well
  // within the buffer. 3.0 gives "3"; 2.5, infinities and larger values go to realToText().
  if (std::isfinite(quantity) && std::trunc(quantity) == quantity && std::fabs(quantity) < 1e15) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.0f", quantity);
    // %.0f writes negative zero as "-0".
    return std::string(buffer) == "-0" ? "0" : buffer;
  }
  return realToText(quantity);
}

Block MaterialLabelService::_binTab(const MaterialBinLabel& label, MaterialLabelOptions options) {
  pdf::Column text;
  text.children.push_back(
      styled(present(label.partNumber) ? *label.partNumber : "PART " + std::to_string(label.partId),
             13, true));
  if (present(label.description)) {
    Text description = styled(*label.description, 8);
    // The tab's height is fixed, so a long description is held to two lines to leave room for the
    // barcode below.
    description.style.maxLines = 2;
    text.children.push_back(std::move(description));
  }
  // Takes up the free height and so pushes the barcode, or the notice in its place, to the foot of
  // the tab.
  text.children.push_back(pdf::Spacer{.expand = true});
  if (options.includeManufacturerBarcode) {
    if (const auto scan = label.fallbackScan()) {
      text.children.push_back(styled("Manufacturer barcode", 7, false, kGrey));
      // The text column is 252 - 16 - 72 - 8 = 156 pt wide beside a QR and 236 pt without one, so
      // the bars are 150 or 200 pt wide.
      text.children.push_back(pdf::Code128{.text = *scan,
                                           .width = options.includeQr ? 150.0 : 200.0,
                                           .height = options.includeQr ? 28.0 : 36.0,
                                           .textSize = 7});
    } else {
      text.children.push_back(styled("No manufacturer barcode on this part", 7, false, kGrey));
    }
  }
  return tab(label.qrPayload(), options, std::move(text));
}

// Reads no barcode option: of the options, includeQr alone has an effect, through tab().
Block MaterialLabelService::_locationTab(const MaterialLocationLabel& label,
                                         MaterialLabelOptions options) {
  pdf::Column text;
  text.children.push_back(styled("DROP OFF", 8, false, kGrey));
  text.children.push_back(styled(label.name, 14, true));
  if (present(label.locationType)) {
    std::string type = *label.locationType;
    for (char& c : type)
      if (c == '_') c = ' ';
    text.children.push_back(styled(std::move(type), 8));
  }
  // The test is for presence and not for a value above zero, so a quantity of 0 prints "Qty
  // landed: 0". partLabel depends on it and is left out when no quantity is given.
  if (label.quantity) {
    text.children.push_back(pdf::Spacer{6});
    text.children.push_back(styled("Qty landed: " + quantityText(*label.quantity), 12, true));
    if (present(label.partLabel)) text.children.push_back(styled(*label.partLabel, 8));
  }
  return tab(label.qrPayload(), options, std::move(text));
}

pdf::Document MaterialLabelService::binLabelDocument(const std::vector<MaterialBinLabel>& labels,
                                                     MaterialLabelOptions options) {
  std::vector<Block> tabs;
  tabs.reserve(labels.size());
  for (const auto& label : labels) tabs.push_back(_binTab(label, options));
  return sheet("BALTRUNE BIN LABELS", binSheetNote(options), std::move(tabs));
}

pdf::Document MaterialLabelService::locationLabelDocument(
    const std::vector<MaterialLocationLabel>& labels, MaterialLabelOptions options) {
  std::vector<Block> tabs;
  tabs.reserve(labels.size());
  for (const auto& label : labels) tabs.push_back(_locationTab(label, options));
  // One clock reading serves both the date and the time, so they cannot fall on different sides of
  // midnight.
  const base::DateTime now = base::DateTime::now().toLocal();
  const std::string& locale = intl::defaultLocale();
  const std::string printed =
      intl::formatDate("yMMMd", now, locale) + " " + intl::formatDate("jm", now, locale);
  return sheet("BALTRUNE LOCATION / DROP-OFF LABELS",
               "Scan to confirm drop-off. Printed " + printed + ".", std::move(tabs));
}

base::Future<pdf::Bytes> MaterialLabelService::buildBinLabelPdf(
    std::vector<MaterialBinLabel> labels, MaterialLabelOptions options) {
  co_return pdf::render(binLabelDocument(labels, options), _pdfTheme());
}

base::Future<pdf::Bytes> MaterialLabelService::buildLocationLabelPdf(
    std::vector<MaterialLocationLabel> labels, MaterialLabelOptions options) {
  co_return pdf::render(locationLabelDocument(labels, options), _pdfTheme());
}

base::Future<void> MaterialLabelService::printBinLabels(std::vector<MaterialBinLabel> labels,
                                                        MaterialLabelOptions options) {
  if (labels.empty()) co_return;
  // The sheet is Letter whatever paper the dialog proposes.
  co_await plugins::printPdf(co_await buildBinLabelPdf(std::move(labels), options));
}

base::Future<void> MaterialLabelService::printLocationLabels(
    std::vector<MaterialLocationLabel> labels, MaterialLabelOptions options) {
  if (labels.empty()) co_return;
  // The sheet is finished before the dialog opens, so a failed build shows no dialog.
  co_await plugins::printPdf(co_await buildLocationLabelPdf(std::move(labels), options));
}

}  // namespace app
