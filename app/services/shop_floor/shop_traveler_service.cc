/*
 * Lays a build order, its phases and its materials out as a printable document, and separately as
 * plain text for copying. Printing runs in one direction: printTraveler calls buildPdf, which
 * stamps the current time and renders what document assembles, and document takes its rows from
 * phasesAtStation. The helpers at the top give both tables the same cell size, colours and
 * repeated header. The text copy takes a TravelerDocument instead and shares none of the layout.
 * The class keeps no state between calls here, so the single instance carries nothing from one
 * traveler to the next.
 */
#include "app/services/shop_floor/shop_traveler_service.h"

#include <cstdio>
#include <utility>

#include "app/services/document_pdf/document_pdf_blocks.h"
#include "app/utils/real_text.h"
#include "app/utils/unicode_text.h"
#include "platform/intl/intl.h"
#include "plugins/printing/printing.h"

namespace app {
namespace {

constexpr pdf::Color kGrey = pdf::Color::hex(0x616161);
// Printed in a table cell where a value is absent, so that a gap reads as "not given" rather than
// as a printing error.
constexpr const char* kDash = "\u2014";

// Rounds for the table cells, so 0.26 prints as 0.3. The buffer size bounds the write: a number
// too long for it is cut, not written past the end.
std::string oneDecimal(double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", value);
  return buf;
}

pdf::Text cell(std::string text, bool bold = false) {
  return pdf::Text{std::move(text), {.size = 9, .bold = bold}};
}

pdf::TableRow headerRow(std::initializer_list<const char*> titles) {
  pdf::TableRow row;
  for (const char* t : titles) row.cells.push_back(cell(t, true));
  return row;
}

// Takes one ratio per column, so the list must be as long as the header row and each body row:
// five for the routing, four for the materials. The header is set to repeat because a long routing
// runs over several pages.
pdf::Table table(std::vector<double> ratios) {
  pdf::Table t{.headerFill = pdf::Color::hex(0xeeeeee),
               .border = pdf::Color::hex(0xbdbdbd),
               .borderWidth = 0.5,
               .cellPadding = pdf::Insets::symmetric(4, 5),
               .cellAlign = pdf::VAlign::Center,
               .repeatHeader = true};
  for (double r : ratios) t.columns.push_back({r});
  return t;
}

}  // namespace

ShopTravelerService& ShopTravelerService::instance() {
  static ShopTravelerService service;
  return service;
}

// Keeps the order of the phases it is given and returns copies, so the result does not depend on
// the caller's list staying alive.
std::vector<BuildPhase> ShopTravelerService::phasesAtStation(
    const std::vector<BuildPhase>& phases, const std::optional<std::string>& workCenter) {
  // A null and an empty filter mean the same: the whole routing, including phases that have no
  // work center.
  if (!workCenter || workCenter->empty()) return phases;
  const std::string wanted = toLowerText(*workCenter);
  std::vector<BuildPhase> out;
  for (const auto& p : phases)
    if (p.workCenter && toLowerText(*p.workCenter) == wanted) out.push_back(p);
  return out;
}

// The print time comes in as an argument, so the content follows from the arguments and the clock
// is read in one place, buildPdf.
pdf::Document ShopTravelerService::document(const std::vector<BuildMaterial>& materials,
                                            const BuildOrder& order,
                                            const std::vector<BuildPhase>& phases,
                                            const std::optional<std::string>& workCenterFilter,
                                            const base::DateTime& printedAt) const {
  // The same condition phasesAtStation uses, so the station line appears exactly when the routing
  // was narrowed. It also guards the dereference of the filter further down.
  const bool filtered = workCenterFilter && !workCenterFilter->empty();
  const std::vector<BuildPhase> routing = phasesAtStation(phases, workCenterFilter);

  // Each optional piece brings its own separator, so an absent one leaves no stray dot: "BO-0007 ·
  // Dump body · ASM-9 · Qty 1.0" becomes "BO-0007 · Qty 1.0" without both.
  std::string identity = order.orderNumber;
  for (const auto& part : {order.bomName, order.assemblyNumber})
    if (part) identity += " \u00b7 " + *part;
  identity += " \u00b7 Qty " + realToText(order.quantity);

  std::vector<pdf::Block> body;
  body.push_back(pdf::Text{"SHOP TRAVELER", {.size = 18, .bold = true}});
  body.push_back(pdf::Spacer{4});
  body.push_back(pdf::Text{identity, {.size = 12}});
  body.push_back(
      pdf::Text{"Printed " + intl::formatDate("yMMMd", printedAt), {.size = 10, .color = kGrey}});
  if (filtered) {
    body.push_back(pdf::Spacer{6});
    body.push_back(pdf::Text{"Station: " + *workCenterFilter, {.size = 12, .bold = true}});
  }
  body.push_back(pdf::Spacer{16});
  body.push_back(pdf::Text{"ROUTING", {.size = 13, .bold = true}});
  body.push_back(pdf::Spacer{6});
  if (routing.empty()) {
    body.push_back(pdf::Text{"No operations for this station."});
  } else {
    pdf::Table t = table({0, 3, 2, 0, 4});
    t.header.push_back(headerRow({"#", "Operation", "Station", "Hours", "Instructions"}));
    // Rows are numbered by their place in the printed list, not by the phase's sequence: phases 20
    // and 30 filtered to one station print as 1 and 2.
    for (std::size_t i = 0; i < routing.size(); ++i) {
      const BuildPhase& p = routing[i];
      // Hours are tested for presence, not for size, so a stored zero prints as 0.0 and only
      // missing hours give the dash.
      t.rows.push_back(
          {{cell(std::to_string(i + 1)), cell(p.name), cell(p.workCenter.value_or(kDash)),
            cell(p.estimatedHours ? oneDecimal(*p.estimatedHours) : kDash),
            cell(p.description.value_or(""))}});
    }
    body.push_back(std::move(t));
  }
  body.push_back(pdf::Spacer{18});
  body.push_back(pdf::Text{"MATERIALS", {.size = 13, .bold = true}});
  body.push_back(pdf::Spacer{6});
  if (materials.empty()) {
    body.push_back(pdf::Text{"No materials listed."});
  } else {
    pdf::Table t = table({2, 4, 0, 0});
    t.header.push_back(headerRow({"Part", "Description", "Qty", "Status"}));
    for (const auto& m : materials)
      t.rows.push_back({{cell(m.partNumber.value_or(kDash)), cell(m.description.value_or("")),
                         cell(oneDecimal(m.requiredQty)), cell(m.status)}});
    body.push_back(std::move(t));
  }
  body.push_back(pdf::Spacer{24});
  body.push_back(
      pdf::Text{"Sign / stamp each station when complete. Order of operations is the "
                "routing \u2014 do not skip ahead unless released by production.",
                {.size = 9, .color = kGrey}});

  pdf::Document doc;
  doc.page = pdf::PageFormat::letter();
  doc.margins = pdf::Insets::all(36);
  doc.body = std::move(body);
  doc.title = "Traveler " + order.orderNumber;
  return doc;
}

pdf::Bytes ShopTravelerService::buildPdf(const std::vector<BuildMaterial>& materials,
                                         const BuildOrder& order,
                                         const std::vector<BuildPhase>& phases,
                                         const std::optional<std::string>& workCenterFilter) const {
  return pdf::render(document(materials, order, phases, workCenterFilter, base::DateTime::now()),
                     _pdfTheme());
}

// The arguments are taken by value because this is a coroutine: references to a caller's
// temporaries could dangle once it suspends at the print call.
base::Future<void> ShopTravelerService::printTraveler(std::vector<BuildMaterial> materials,
                                                      BuildOrder order,
                                                      std::vector<BuildPhase> phases,
                                                      std::optional<std::string> workCenterFilter) {
  pdf::Bytes bytes = buildPdf(materials, order, phases, workCenterFilter);
  co_await plugins::printPdf(std::move(bytes), "Traveler " + order.orderNumber);
}

// Operations carry their own sequence number and stay in the order of the document; nothing is
// sorted or renumbered here, unlike in the PDF's first column.
std::string ShopTravelerService::copyText(const TravelerDocument& doc) {
  const BuildOrder& o = doc.order;
  std::string out = "TRAVELER \u00b7 " + o.orderNumber + "\n";
  out += "Qty " + realToText(o.quantity) + " \u00b7 " + o.bomName.value_or("") + "\n";
  out += "--- Operations ---\n";
  for (const auto& op : doc.operations) {
    out += std::to_string(op.sequence) + ". " + op.name;
    if (op.workCenter) out += " @ " + *op.workCenter;
    out += " \u00b7 " + realToText(op.estimatedHours) + "h";
    if (op.travelerNotes) out += " \u00b7 " + *op.travelerNotes;
    out += "\n";
  }
  out += "--- Materials ---\n";
  // Missing part numbers and descriptions become empty text while the blank between them stays, so
  // such a line starts with two blanks before the dot.
  for (const auto& m : doc.materials)
    out += m.partNumber.value_or("") + " " + m.description.value_or("") + " \u00b7 req " +
           realToText(m.requiredQty) + " \u00b7 picked " + realToText(m.pickedQty) + "\n";
  return out;
}

}  // namespace app
