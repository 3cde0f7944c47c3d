/*
 * Turns client, supplier, vehicle, seller and line-item data into printable strings and pdf::Block
 * values for a caller to assemble into a document. The free functions flatten optional rows into a
 * name, address lines or a seller contact, and the DocumentPdfBlocks methods lay such values out
 * in boxes, rows and tables. Some builders run their text through pdfSafeText themselves, while
 * titles, headings, meta entries and line-item descriptions are set exactly as they arrive. The
 * locale is the only state the builders share and they are const, so they can be called in any
 * order. The font set is separate: it is built on first request, and no builder here touches it.
 */
#include "app/services/document_pdf/document_pdf_blocks.h"

#include <cctype>
#include <utility>

#include "app/utils/line_item_units.h"
#include "app/utils/text_format.h"
#include "base/debug_log.h"
#include "engine/layout/icon_fonts.h"
#include "platform/intl/intl.h"

namespace app {
namespace {

using pdf::Block;
using pdf::Text;
using pdf::TextStyle;
namespace colors = pdf_colors;

std::string upper(std::string text) {
  // toupper is undefined for negative values other than EOF, so each byte is made unsigned first.
  // The work is byte by byte, which suits ASCII codes such as VINs and plates.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

Text bold(std::string text, double size = 10) {
  return Text{std::move(text), TextStyle{.size = size, .bold = true}};
}

Text styled(std::string text, double size, pdf::Color color) {
  return Text{std::move(text), TextStyle{.size = size, .color = color}};
}

}  // namespace

const pdf::FontSet& _pdfTheme() {
  // A function-local static is initialised once, even when several threads arrive together. It
  // also keeps the set alive, so the returned reference stays valid for later callers.
  static const std::shared_ptr<pdf::FontSet> fonts = [] {
    auto set = pdf::FontSet::load(ui::fontFolders());
    // A missing font is only reported: the set is still returned and documents can still be built.
    if (!set->hasNunito())
      base::debugConsole("DocumentPdfService: Unicode PDF font unavailable (" + set->problem() +
                         ")");
    return set;
  }();
  return *fonts;
}

std::string pdfSafeText(const std::optional<std::string>& text) {
  if (!text || text->empty()) return {};
  static const std::pair<std::string_view, std::string_view> kReplacements[] = {
      {"\u2014", "-"},  {"\u2013", "-"},   {"\u2212", "-"}, {"\u00B7", "-"},
      {"\u2022", "-"},  {"\u2018", "'"},   {"\u2019", "'"}, {"\u201C", "\""},
      {"\u201D", "\""}, {"\u2026", "..."}, {"\u00A0", " "},
  };
  std::string out = *text;
  // One pass per character. The replacements are plain ASCII and contain none of the searched
  // sequences, so the order of the passes does not matter and converting a text twice gives the
  // same result as once.
  for (const auto& [from, to] : kReplacements) {
    std::string next;
    next.reserve(out.size());
    std::size_t start = 0;
    for (std::size_t at = out.find(from); at != std::string::npos; at = out.find(from, start)) {
      next.append(out, start, at - start);
      next.append(to);
      // The search resumes after the whole matched sequence, which is several bytes long in UTF-8,
      // so no part of it is left in the output.
      start = at + from.size();
    }
    // Any match moves start past zero, even one at the very beginning, so zero means nothing was
    // found and the copy can be skipped.
    if (start == 0) continue;
    next.append(out, start, std::string::npos);
    out = std::move(next);
  }
  return out;
}

_SellerContact combineSellerContact(const std::optional<OrganizationLocationsRow>& location,
                                    const std::optional<CompanyContact>& company) {
  // The choice is made field by field after trimming, so a value of spaces counts as missing. A
  // shop with only a phone set gets its own phone next to the company's address.
  auto pick = [](const std::optional<std::string>& own, const std::optional<std::string>& other) {
    std::string value = trimmedText(own);
    return value.empty() ? trimmedText(other) : value;
  };
  const CompanyContact none;
  const CompanyContact& c = company ? *company : none;
  const std::string street = pick(location ? location->street() : std::nullopt, c.street);
  const std::string city = pick(location ? location->city() : std::nullopt, c.city);
  const std::string state = pick(location ? location->state() : std::nullopt, c.state);
  const std::string zip = pick(location ? location->zip() : std::nullopt, c.zip);
  const std::string phone = pick(location ? location->phone() : std::nullopt, c.phone);
  const std::string email = trimmedText(c.email);

  std::string cityLine = joinNonEmpty({city, state}, ", ");
  // The zip follows a space rather than a comma: "Austin", "TX" and "78701" give "Austin, TX
  // 78701". With no city or state the zip stands alone, without a leading space.
  if (!zip.empty()) cityLine = cityLine.empty() ? zip : cityLine + " " + zip;
  const std::string address = joinNonEmpty({street, cityLine}, "\n");

  // Blank results become nullopt, so a caller can test for presence alone. The two names below are
  // copied as stored, without this step or any trimming.
  auto noneIfEmpty = [](const std::string& text) {
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
  };
  _SellerContact out;
  if (company) out.companyName = company->companyName;
  if (location) out.siteName = location->name();
  out.address = noneIfEmpty(address);
  out.phone = noneIfEmpty(phone);
  out.email = noneIfEmpty(email);
  return out;
}

std::string _clientName(const std::optional<ClientsRow>& client) {
  // The fallback word covers only a missing row; a row whose names are all empty gives an empty
  // string.
  if (!client) return "Client";
  const auto company = client->companyName();
  if (company && !company->empty()) return pdfSafeText(company);
  // Trimming removes the joining space when one of the two names is absent, so "" and "Lee" give
  // "Lee".
  return pdfSafeText(
      trimmedText(client->firstName().value_or("") + " " + client->lastName().value_or("")));
}

std::vector<std::string> _clientAddressLines(const std::optional<ClientsRow>& client) {
  std::vector<std::string> lines;
  if (!client) return lines;
  const std::string street = client->street().value_or("");
  const std::string unit = client->unit().value_or("");
  // The unit is printed only as an addition to a street; a unit without a street adds no line.
  if (!street.empty()) lines.push_back(pdfSafeText(unit.empty() ? street : street + ", " + unit));
  const std::string place = joinNonEmpty(
      {client->city().value_or(""), client->state().value_or(""), client->zip().value_or("")},
      ", ");
  if (!place.empty()) lines.push_back(pdfSafeText(place));
  return lines;
}

// Follows the same pattern as _clientAddressLines: at most two lines, street with unit and then
// city, state and zip, with empty parts left out.
std::vector<std::string> _supplierAddressLines(const std::optional<SupplierRow>& supplier) {
  std::vector<std::string> lines;
  if (!supplier) return lines;
  const std::string street = supplier->supplierStreet().value_or("");
  const std::string unit = supplier->supplierUnit().value_or("");
  if (!street.empty()) lines.push_back(pdfSafeText(unit.empty() ? street : street + ", " + unit));
  const auto zip = supplier->supplierZip();
  const std::string place =
      joinNonEmpty({supplier->supplierCity().value_or(""), supplier->supplierState().value_or(""),
                    zip.value_or("")},
                   ", ");
  if (!place.empty()) lines.push_back(pdfSafeText(place));
  return lines;
}

// The default locale is read at construction, so a later change of it does not affect an existing
// object.
DocumentPdfBlocks::DocumentPdfBlocks() : DocumentPdfBlocks(intl::defaultLocale()) {}

DocumentPdfBlocks::DocumentPdfBlocks(std::string locale) : locale_(std::move(locale)) {}

std::string DocumentPdfBlocks::currency(Money amount) const {
  // The currency is US dollars in every locale; the locale governs only how the amount is written.
  // The amount is handed over as decimal text, not as a double.
  return intl::formatCurrency(amount.toString(), "USD", locale_);
}

std::string DocumentPdfBlocks::date(const base::DateTime& when) const {
  // The conversion to local time can change the day: 02:00 UTC on March 6 prints as March 5 where
  // local time is five hours behind.
  return intl::formatDate("yMMMd", when.toLocal(), locale_);
}

std::string DocumentPdfBlocks::time(const base::DateTime& when) const {
  return intl::formatDate("jm", when.toLocal(), locale_);
}

Block DocumentPdfBlocks::_buildPartyBlock(const std::string& title,
                                          const std::vector<std::string>& lines,
                                          const std::string& name,
                                          const std::optional<std::string>& email,
                                          const std::optional<std::string>& phone) const {
  pdf::Box box{
      .padding = pdf::Insets::all(12), .border = colors::kBorder, .borderWidth = 1, .radius = 4};
  box.children.push_back(bold(title));
  box.children.push_back(pdf::Spacer{4});
  box.children.push_back(Text{pdfSafeText(name), TextStyle{.size = 12}});
  // Address lines arrive already converted, but the vehicle lines come straight from the row and
  // rely on the conversion here.
  for (const auto& line : lines) box.children.push_back(Text{pdfSafeText(line)});
  if (phone && !phone->empty()) box.children.push_back(Text{"Phone: " + pdfSafeText(phone)});
  if (email && !email->empty()) box.children.push_back(Text{"Email: " + pdfSafeText(email)});
  return box;
}

Block DocumentPdfBlocks::_buildCustomerVehicleRow(
    const std::optional<std::string>& email, const std::vector<std::string>& addressLines,
    const std::string& name, const std::optional<std::string>& phone,
    const std::optional<ClientVehiclesRow>& vehicle) const {
  Block billTo = _buildPartyBlock("Bill To", addressLines, name, email, phone);
  // Without a vehicle the customer box is returned by itself instead of sharing a row with an
  // empty one.
  if (!vehicle) return billTo;
  std::vector<std::string> lines;
  auto add = [&](const std::string& prefix, const std::optional<std::string>& value, bool caps) {
    const std::string text = trimmedText(value);
    if (!text.empty()) lines.push_back(prefix + (caps ? upper(text) : text));
  };
  add("", vehicle->trim(), false);
  add("", vehicle->color(), false);
  add("VIN: ", vehicle->vin(), true);
  add("Plate: ", vehicle->licensePlate(), true);
  // The test is for presence, not for a positive number, so a recorded mileage of 0 still prints.
  if (const auto mileage = vehicle->mileage())
    lines.push_back("Odometer: " + intl::formatDecimal(double(*mileage), 0, 0, locale_));
  return pdf::Row{
      .children = {std::move(billTo), _buildPartyBlock("Vehicle", lines, vehicle->displayLabel())},
      .ratios = {1, 1},
      .gap = 12};
}

Block DocumentPdfBlocks::_buildMetaRow(const std::vector<_Meta>& entries) const {
  pdf::WrapRow row{.gap = 24, .runGap = 8};
  for (const auto& entry : entries)
    row.children.push_back(
        pdf::Column{.children = {styled(entry.label, 9, colors::kMuted), bold(entry.value)}});
  return row;
}

Block DocumentPdfBlocks::_tableHeader(const std::string& text) const {
  return bold(text);
}

Block DocumentPdfBlocks::_buildLineItemsTable(const std::vector<_LineItem>& items) const {
  pdf::Table table{.columns = {{3}, {1}, {1}, {1}},
                   .headerFill = colors::kHeaderFill,
                   .border = colors::kBorder,
                   .borderWidth = 1,
                   .cellPadding = pdf::Insets::all(6)};
  table.header.push_back(pdf::TableRow{.cells = {_tableHeader("Description"), _tableHeader("Qty"),
                                                 _tableHeader("Unit Price"), _tableHeader("Total")},
                                       .fill = colors::kHeaderFill});
  for (const auto& item : items) {
    // All three conditions must hold: a percentage without a lower unit price prints as an
    // ordinary line. The percentage shown is the stored one, not worked out from the prices. With
    // list 100, unit 80 and discount 20, the description gains "20% off" and a struck 100 stands
    // above the 80.
    const bool discounted =
        item.listPrice && item.discountPercent && item.unitPrice < *item.listPrice;
    pdf::Column description{.children = {Text{item.description}}};
    pdf::Column price;
    if (discounted) {
      description.children.push_back(styled("List " + currency(*item.listPrice) + " / " +
                                                item.discountPercent->roundedTo(0).toString(0) +
                                                "% off",
                                            9, colors::kMuted));
      price.children.push_back(
          Text{currency(*item.listPrice),
               TextStyle{.size = 9, .color = colors::kStruck, .strike = true}});
    }
    price.children.push_back(Text{currency(item.unitPrice)});
    // The unit price is already the discounted one, so the total is quantity times unit price with
    // nothing more taken off: 3 at 80 gives 240.
    table.rows.push_back(
        pdf::TableRow{.cells = {std::move(description),
                                Text{LineItemUnits::formatQuantity(item.unit, item.quantity)},
                                std::move(price), Text{currency(item.quantity * item.unitPrice)}}});
  }
  return table;
}

Block DocumentPdfBlocks::_buildSignatureSection(
    const std::optional<std::string>& signedName,
    const std::optional<base::DateTime>& signedAt) const {
  // Every field ends in the same rule, gap and caption. Together with the bottom alignment of the
  // row, this keeps the three rules level whatever stands above them.
  auto signingLine = [](std::vector<Block> above, const std::string& caption) {
    above.push_back(pdf::Rule{.thickness = 1});
    above.push_back(pdf::Spacer{4});
    above.push_back(styled(caption, 9, colors::kMuted));
    return pdf::Column{.children = std::move(above)};
  };
  auto valueOrSpace = [](std::optional<std::string> value) -> std::vector<Block> {
    // An absent date or time leaves blank height above its rule, so the field can be filled in by
    // hand.
    if (!value) return {pdf::Spacer{14}};
    return {Text{std::move(*value)}};
  };
  std::vector<Block> signature;
  const std::string name = trimmedText(signedName);
  if (!name.empty()) {
    signature.push_back(Text{pdfSafeText(name), TextStyle{.size = 11}});
    signature.push_back(pdf::Spacer{4});
  }
  return pdf::Column{
      .children = {
          bold("Customer signature", 11), pdf::Spacer{16},
          pdf::Row{.children = {signingLine(std::move(signature), "Signature"),
                                signingLine(valueOrSpace(signedAt ? std::optional(date(*signedAt))
                                                                  : std::nullopt),
                                            "Date"),
                                signingLine(valueOrSpace(signedAt ? std::optional(time(*signedAt))
                                                                  : std::nullopt),
                                            "Time")},
                   .ratios = {5, 2, 2},
                   .gap = 16,
                   .align = pdf::VAlign::Bottom}}};
}

std::optional<Block> DocumentPdfBlocks::_buildInvoicePolicySections(
    const std::vector<InvoiceDocumentSection>& sections) const {
  pdf::Column column{.align = pdf::Align::Left};
  for (const auto& section : sections) {
    if (section.isEmpty()) continue;
    // The gap goes in only once something has been added, so skipped sections leave no stray
    // space: a filled, an empty and a filled section give two texts with one gap between them.
    if (!column.children.empty()) column.children.push_back(pdf::Spacer{10});
    const std::string title = trimmedText(section.title);
    if (!title.empty()) {
      column.children.push_back(bold(pdfSafeText(title)));
      column.children.push_back(pdf::Spacer{3});
    }
    column.children.push_back(styled(pdfSafeText(section.body), 8, colors::kPolicy));
  }
  if (column.children.empty()) return std::nullopt;
  return column;
}

// Only the body text is converted here; the heading must already be printable.
Block DocumentPdfBlocks::headedText(const std::string& heading, const std::string& text) const {
  return pdf::Column{.children = {bold(heading), Text{pdfSafeText(text)}}};
}

Block DocumentPdfBlocks::totalLine(Money amount) const {
  return Text{"Total: " + currency(amount),
              TextStyle{.size = 14, .bold = true, .align = pdf::Align::Right}};
}

Block DocumentPdfBlocks::footer(const std::string& text) const {
  return styled(pdfSafeText(text), 9, colors::kMuted);
}

}  // namespace app
