/*
 * Turns invoices, estimates, purchase orders, service agreements and portal payloads into PDF
 * bytes. The generate methods load the rows, collect branding and logo, and fill a list of blocks
 * whose order is the order on the page; pageFrame then wraps the list and pdf::render draws it.
 * Invoices are split in two: generateInvoicePdf does the waiting and composeInvoicePdf only lays
 * out the rows it is given. Portal documents take their data from the payload and wait only for
 * the logo. A missing main record ends in an exception, while a missing client, supplier or
 * branding is replaced by a fallback text.
 */
#include "app/services/document_pdf/document_pdf_service.h"

#include <cctype>
#include <exception>
#include <memory>
#include <stdexcept>
#include <utility>

#include "app/backend/supabase/database/tables/jobs.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/models/payment_instructions.h"
#include "app/services/clients/client_vehicle_service.h"
#include "app/services/estimates/estimate_service.h"
#include "app/services/identity/auth_service.h"
#include "app/services/identity/organization_location_service.h"
#include "app/services/invoices/invoice_service.h"
#include "app/services/purchasing/purchase_order_service.h"
#include "app/utils/line_item_units.h"
#include "app/utils/text_format.h"
#include "base/debug_log.h"
#include "engine/layout/icon_fonts.h"

namespace app {
namespace {

using pdf::Block;
using pdf::Spacer;
using pdf::Text;
using pdf::TextStyle;
namespace colors = pdf_colors;

// A bigger picture costs more to embed than a letterhead is worth.
constexpr int kMaxLogoPixels = 4096;

// The text is taken as it is: callers pass a literal or run the data through pdfSafeText first.
Text bold(std::string text, double size = 10) {
  return Text{std::move(text), TextStyle{.size = size, .bold = true}};
}

// Compares byte by byte, so accented letters in UTF-8, which take several bytes, generally have to
// match exactly. Used to tell whether a site name merely repeats the company name.
bool lowerEquals(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  // The cast matters: std::tolower is undefined for negative values, and a plain char above 127
  // may be negative.
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The address as a link when it is a web address; anything else prints as plain text.
Block linkText(const std::string& address, double size) {
  // The address is both the visible text and the target, so it is not passed through pdfSafeText
  // here; that would turn an en dash inside it into a hyphen and show something other than the
  // target.
  if (pdf::isWebLink(address))
    return Text{address, TextStyle{.size = size, .color = colors::kLink, .underline = true},
                address};
  return Text{pdfSafeText(address), TextStyle{.size = size}};
}

// For columns that the row type leaves optional but the document cannot do without. An absent
// value ends the whole generation with a message such as "missing amount", so no page with a gap
// is produced.
template <typename T>
T required(const std::optional<T>& value, const char* column) {
  if (!value) throw std::runtime_error(std::string("missing ") + column);
  return *value;
}

Money money(double value) {
  return Money::fromDouble(value);
}
// An absent number stays absent and does not become zero. The line item table relies on this to
// tell "no list price" from a price of 0. The overload is picked by the column's type, so callers
// write money(...) in both cases.
std::optional<Money> money(const std::optional<double>& value) {
  return value ? std::optional(Money::fromDouble(*value)) : std::nullopt;
}

// No id, and an id without a row, both give an empty result; callers then print the name "Client"
// with no address. Without an id no query is sent.
base::Future<std::optional<ClientsRow>> loadClient(std::optional<std::int64_t> clientId) {
  if (!clientId) co_return std::nullopt;
  auto rows = co_await ClientsTable().queryRows(
      [id = *clientId](supabase::PostgrestQuery q) { return q.eq("id", id); }, 1);
  if (rows.empty()) co_return std::nullopt;
  co_return std::move(rows.front());
}

// Same lookup as loadClient, but the id is not optional, so callers test the invoice's job id
// first.
base::Future<std::optional<JobsRow>> loadJob(std::int64_t jobId) {
  auto rows = co_await JobsTable().queryRows(
      [jobId](supabase::PostgrestQuery q) { return q.eq("id", jobId); }, 1);
  if (rows.empty()) co_return std::nullopt;
  co_return std::move(rows.front());
}

// The logo is present only if there is branding and its picture passed usableLogo. Either part may
// be empty, and _buildHeader copes with both cases.
struct Letterhead {
  std::optional<OrganizationBranding> branding;
  std::optional<pdf::Bytes> logo;
};

// The URL is taken by value because the coroutine may outlive the caller's expression while it
// waits. No URL, no bytes and a rejected picture all end the same way: the header is printed
// without a logo.
base::Future<std::optional<pdf::Bytes>> fetchLogo(std::optional<std::string> url) {
  if (!url || url->empty()) co_return std::nullopt;
  co_return usableLogo(co_await OrganizationBrandingService::fetchLogoBytes(std::move(url)));
}

base::Future<Letterhead> loadLetterhead() {
  Letterhead out;
  // The branding has to come first, since it holds the address of the logo.
  out.branding = co_await OrganizationBrandingService::getBranding();
  if (out.branding) out.logo = co_await fetchLogo(out.branding->logoUrl);
  co_return out;
}

// A missing key and a JSON null both read as absent, but an empty string counts as present. Values
// that are not strings are written in their JSON form, so the number 2.5 becomes "2.5"; this lets
// a numeric column be printed like a text one.
std::optional<std::string> jsonText(const base::Json& row, const char* key) {
  auto it = row.find(key);
  if (it == row.end() || it->is_null()) return std::nullopt;
  return it->is_string() ? it->get<std::string>() : it->dump();
}

// Text that cannot be parsed as a time is treated like a missing one, so callers need only one
// fallback.
std::optional<base::DateTime> jsonTime(const base::Json& row, const char* key) {
  const auto text = jsonText(row, key);
  return text ? base::DateTime::tryParse(*text) : std::nullopt;
}

// Brings the portal's branding fields into the type used for staff documents, so that
// _buildHeader, _buildPaymentSection and the policy sections serve both. The payment provider and
// the warranty sections are converted on the way; the other fields are copied.
OrganizationBranding brandingOf(const PortalBrandingFields& fields) {
  OrganizationBranding b;
  b.organizationId = fields.organizationId;
  b.name = fields.name;
  b.logoUrl = fields.logoUrl;
  b.phone = fields.phone;
  b.email = fields.email;
  b.street = fields.street;
  b.city = fields.city;
  b.state = fields.state;
  b.zip = fields.zip;
  b.paymentProvider = paymentProviderFromString(fields.paymentProvider);
  b.paymentLinkUrl = fields.paymentLinkUrl;
  b.invoiceFooter = fields.invoiceFooter;
  b.poFooter = fields.poFooter;
  b.invoiceWarrantySections = InvoiceDocumentSection::listFromJson(fields.invoiceWarrantySections);
  return b;
}

// The gap belongs to the block that follows it, so leaving out an optional block also leaves out
// its space. The first block passes 0 and starts right at the top margin.
void add(std::vector<Block>& body, double gap, Block block) {
  if (gap > 0) body.push_back(Spacer{gap});
  body.push_back(std::move(block));
}

}  // namespace

std::optional<pdf::Bytes> usableLogo(const std::optional<std::string>& bytes) {
  // The byte limit is checked before the data is copied or parsed. A file of exactly kMaxLogoBytes
  // still passes.
  if (!bytes || bytes->empty() || bytes->size() > OrganizationBrandingService::kMaxLogoBytes)
    return std::nullopt;
  pdf::Bytes out(bytes->begin(), bytes->end());
  // The measured size itself is not kept. The call serves as the test that the bytes are a picture
  // that can be read within kMaxLogoPixels, so that a bad logo drops out here and not while the
  // document is being rendered.
  if (!pdf::imagePixelSize(out, kMaxLogoPixels)) return std::nullopt;
  return out;
}

std::optional<CompanyContact> companyContactOf(
    const std::optional<OrganizationBranding>& branding) {
  // Absent branding stays absent, so combineSellerContact can tell "no company" from a company
  // with empty fields.
  if (!branding) return std::nullopt;
  return CompanyContact{.companyName = branding->name,
                        .street = branding->street,
                        .city = branding->city,
                        .state = branding->state,
                        .zip = branding->zip,
                        .phone = branding->phone,
                        .email = branding->email};
}

// The object is created on first use and never deleted, so it is still there while other static
// objects are destroyed at exit. C++ guarantees that the local static is set up once, even if
// several threads arrive together.
DocumentPdfService& DocumentPdfService::instance() {
  static DocumentPdfService* service = new DocumentPdfService();
  return *service;
}

// The common end of all documents here: letter paper with a margin of 40 on each side. Changing it
// moves the layout of each of them.
pdf::Document DocumentPdfService::pageFrame(std::vector<Block> body) {
  pdf::Document doc;
  doc.page = pdf::PageFormat::letter();
  doc.margins = pdf::Insets::all(40);
  doc.body = std::move(body);
  return doc;
}

// ---- building blocks that read the branding

Block DocumentPdfService::_buildHeader(const std::optional<OrganizationBranding>& branding,
                                       const std::optional<base::DateTime>& date,
                                       const std::string& number, const std::string& title,
                                       const std::optional<pdf::Bytes>& logo,
                                       const SellerOverrides& seller) const {
  // An override of blanks counts as none and gives way to the fallback. Only invoices pass
  // overrides, taken from combineSellerContact; the other documents leave them empty and so print
  // the branding as it is.
  auto choose = [](const std::optional<std::string>& own, std::optional<std::string> fallback) {
    std::string value = trimmedText(own);
    return value.empty() ? fallback.value_or("") : value;
  };
  const std::string company =
      choose(seller.companyName, branding ? std::optional(branding->name) : std::nullopt);
  // The last resort when neither the override nor the branding has a name, so the header never
  // starts without one.
  const std::string companyName = company.empty() ? "Company" : company;
  const std::string address =
      choose(seller.address, branding ? std::optional(branding->formattedAddress()) : std::nullopt);
  const std::string phone = choose(seller.phone, branding ? branding->phone : std::nullopt);
  const std::string email = choose(seller.email, branding ? branding->email : std::nullopt);
  const std::string site = trimmedText(seller.siteName);

  pdf::Column left;
  if (logo) left.children.push_back(pdf::Image{*logo, 160, 56});
  // Below a logo the name shrinks from 18 to 12, as the picture already takes the lead.
  left.children.push_back(bold(pdfSafeText(companyName), logo ? 12 : 18));
  // A site called "ACME" under the company "Acme" would only repeat the line above, so it is
  // dropped.
  if (!site.empty() && !lowerEquals(site, companyName)) {
    left.children.push_back(Spacer{2});
    left.children.push_back(bold(pdfSafeText(site)));
  }
  left.children.push_back(Spacer{6});
  std::size_t start = 0;
  // Splits the address at its line breaks. For "1 Main St\nAmes, IA 50010" the first round takes
  // characters 0 to 8, the break is at 9 and the next line starts at 10; the last line has no
  // break, so end becomes the size, 24, and start moves to 25, which ends the loop. Blank lines
  // are skipped.
  while (start <= address.size() && !address.empty()) {
    std::size_t end = address.find('\n', start);
    if (end == std::string::npos) end = address.size();
    const std::string line = trimmedText(address.substr(start, end - start));
    if (!line.empty()) left.children.push_back(Text{pdfSafeText(line)});
    start = end + 1;
  }
  if (!phone.empty()) left.children.push_back(Text{"Phone: " + pdfSafeText(phone)});
  if (!email.empty()) left.children.push_back(Text{"Email: " + pdfSafeText(email)});

  pdf::Column right{.align = pdf::Align::Right};
  right.children.push_back(Text{
      title,
      TextStyle{.size = 22, .bold = true, .color = colors::kLink, .align = pdf::Align::Right}});
  right.children.push_back(Spacer{8});
  right.children.push_back(Text{"#" + pdfSafeText(number), TextStyle{.align = pdf::Align::Right}});
  // Without a date the line is left out; no placeholder is printed.
  if (date)
    right.children.push_back(
        Text{"Date: " + blocks_.date(*date), TextStyle{.align = pdf::Align::Right}});
  return pdf::Row{
      .children = {std::move(left), std::move(right)}, .ratios = {1, 0}, .align = pdf::VAlign::Top};
}

// Gives up to two boxes: one for paying this invoice by card, and one for the payment method set
// in the branding. The list may be empty, and callers put their own space in front of it either
// way.
std::vector<Block> DocumentPdfService::_buildPaymentSection(
    const std::optional<OrganizationBranding>& branding,
    const std::optional<std::string>& stripePayUrl, std::optional<Money> balanceDue,
    bool forPurchaseOrder) const {
  auto box = [](std::vector<Block> children) {
    return pdf::Box{.children = std::move(children),
                    .padding = pdf::Insets::all(12),
                    .fill = colors::kPaymentFill,
                    .radius = 4};
  };
  std::vector<Block> out;
  const std::string payUrl = trimmedText(stripePayUrl);
  // The card box needs a link and a known balance above zero, so a fully paid invoice does not ask
  // for money again. Portal invoices pass neither value and purchase orders are excluded, so only
  // composeInvoicePdf can bring it up.
  if (!forPurchaseOrder && !payUrl.empty() && balanceDue && *balanceDue > Money()) {
    out.push_back(
        box({bold("Pay this invoice online"), Spacer{4},
             Text{"Open this link to pay securely with card:"}, Spacer{4}, linkText(payUrl, 9)}));
  }
  if (!branding || branding->paymentProvider == PaymentProviderType::none) return out;
  const std::string link = trimmedText(branding->paymentLinkUrl);
  // The same link is not offered twice. The comparison looks at the card link itself and not at
  // whether its box was printed, so with a balance of 0 and two equal links the result is empty.
  if (link.empty() || (!payUrl.empty() && link == payUrl)) return out;
  std::string heading;
  // There is no default label, so a compiler that warns about switches can point out a provider
  // without a heading. The none case has already returned above.
  switch (branding->paymentProvider) {
    case PaymentProviderType::stripe:
      heading = "Pay with Stripe";
      break;
    case PaymentProviderType::square:
      heading = "Pay with Square";
      break;
    case PaymentProviderType::paypal:
      heading = "Pay with PayPal";
      break;
    case PaymentProviderType::venmo:
      heading = "Pay with Venmo";
      break;
    case PaymentProviderType::zelle:
      heading = "Pay with Zelle";
      break;
    case PaymentProviderType::custom:
      heading = "Pay Online";
      break;
    case PaymentProviderType::none:
      return out;
  }
  const bool zelle = branding->paymentProvider == PaymentProviderType::zelle;
  // On a purchase order the organization is the buyer, so the "Pay with" headings are replaced by
  // a neutral one. Zelle keeps its heading, because its box holds an instruction with the
  // recipient and not a link.
  if (forPurchaseOrder && !zelle) heading = "Payment reference";
  Block second =
      zelle ? Block(Text{pdfSafeText("Send payment via Zelle to: " + link)}) : linkText(link, 10);
  // The space separates two boxes, so it is needed only if the card box came first.
  if (!out.empty()) out.push_back(Spacer{10});
  out.push_back(box({bold(heading), std::move(second)}));
  return out;
}

// Returns the section with its own leading space, so callers append the blocks directly and do not
// use add.
std::vector<Block> DocumentPdfService::_hostVehiclePdfBlocks(const HostVehicleSpec& host) const {
  if (!host.included || !host.hasContent()) return {};
  const std::vector<std::string> paragraphs = host.quoteParagraphs();
  // Checked before the title is added, so the heading never stands over nothing.
  if (paragraphs.empty()) return {};
  std::vector<Block> out = {Spacer{16}, bold(pdfSafeText(host.sectionTitle())), Spacer{6}};
  for (const auto& paragraph : paragraphs) {
    out.push_back(Text{pdfSafeText(paragraph)});
    out.push_back(Spacer{4});
  }
  return out;
}

// One row per payment, in the order of the payload. Gaps are filled so that no cell is blank: "-"
// for a missing date and "Payment" for a missing or empty method.
Block DocumentPdfService::_buildPaymentsTable(
    const std::vector<PortalPaymentInfo>& payments) const {
  pdf::Table table{.columns = {{2}, {1}, {1}},
                   .headerFill = colors::kHeaderFill,
                   .border = colors::kBorder,
                   .borderWidth = 1,
                   .cellPadding = pdf::Insets::all(6)};
  table.header.push_back(
      pdf::TableRow{.cells = {blocks_._tableHeader("Date"), blocks_._tableHeader("Method"),
                              blocks_._tableHeader("Amount")},
                    .fill = colors::kHeaderFill});
  for (const auto& payment : payments) {
    const bool hasMethod = payment.method && !payment.method->empty();
    table.rows.push_back(
        pdf::TableRow{.cells = {Text{payment.date ? blocks_.date(*payment.date) : "-"},
                                Text{hasMethod ? pdfSafeText(payment.method) : "Payment"},
                                Text{blocks_.currency(payment.amount)}}});
  }
  return table;
}

// ---- invoice

base::Future<_SellerContact> DocumentPdfService::_resolveInvoiceSellerContact(
    InvoicesRow invoice, std::optional<OrganizationBranding> branding) {
  // The location is chosen in steps: the one on the invoice's job, else the primary one, else
  // none. The primary is also used when the job names a location that is not found. Both
  // parameters are taken by value, so the coroutine owns them across its waits.
  std::optional<OrganizationLocationsRow> location;
  try {
    auto& locations = OrganizationLocationService::instance();
    if (const auto jobId = invoice.jobId()) {
      const auto job = co_await loadJob(*jobId);
      if (job && job->organizationLocationId())
        location = co_await locations.getById(*job->organizationLocationId());
    }
    if (!location) location = co_await locations.getPrimary();
  } catch (const std::exception& e) {
    // A failed lookup must not cost the customer the invoice. The error goes to the debug log, the
    // location stays empty and the contact is then built from the company's own data.
    base::debugConsole(std::string("DocumentPdfService: shop location resolve failed: ") +
                       e.what());
    location.reset();
  }
  co_return combineSellerContact(location, companyContactOf(branding));
}

// Picks the vehicle in this order: the one on the job, the client's primary one, the first in the
// client's list. The signature comes from the job alone, so an invoice without a job prints
// unsigned. Errors are not caught here, unlike in _resolveInvoiceSellerContact, and end the
// generation.
base::Future<DocumentPdfService::VehicleContext> DocumentPdfService::_resolveInvoiceVehicleContext(
    InvoicesRow invoice) {
  VehicleContext out;
  if (const auto jobId = invoice.jobId()) {
    if (const auto job = co_await loadJob(*jobId)) {
      out.completionSignatureName = job->completionSignatureName();
      out.completionSignedAt = job->completionSignedAt();
      if (const auto vehicleId = job->clientVehicleId())
        out.vehicle = co_await ClientVehicleService::instance().getById(*vehicleId);
    }
  }
  // Also reached when there is a job but it names no vehicle, or names one that is not found.
  if (!out.vehicle && invoice.clientId()) {
    const auto vehicles =
        co_await ClientVehicleService::instance().listForClient(*invoice.clientId());
    for (const auto& v : vehicles)
      if (v.isPrimary()) {
        out.vehicle = v;
        break;
      }
    // If no vehicle is marked primary, the first one stands in, in whatever order the service
    // lists them.
    if (!out.vehicle && !vehicles.empty()) out.vehicle = vehicles.front();
  }
  co_return out;
}

base::Future<pdf::Bytes> DocumentPdfService::generateInvoicePdf(
    std::int64_t invoiceId, std::optional<std::string> stripePayUrl) {
  auto& invoices = InvoiceService::instance();
  const auto found = co_await invoices.getInvoice(invoiceId);
  if (!found) throw std::logic_error(kInvoiceNotFound);
  // A copy, so the later steps work on the same invoice values however long the loads take.
  const InvoicesRow invoice = *found;
  const auto items = co_await invoices.getItemsForInvoice(invoiceId);
  // The paid figure and the balance from the invoice in hand and one read of its payments.
  const auto sums = InvoiceService::sumPayments(co_await invoices.getPaymentsForInvoice(invoiceId));
  const Money paid = sums.paid;
  const Money balance = InvoiceService::balanceOf(found, sums);
  const auto client = co_await loadClient(invoice.clientId());
  const VehicleContext context = co_await _resolveInvoiceVehicleContext(invoice);
  // Has to come before the seller contact, which falls back to this branding for each part that
  // the shop location lacks.
  const Letterhead letterhead = co_await loadLetterhead();
  const _SellerContact seller = co_await _resolveInvoiceSellerContact(invoice, letterhead.branding);
  co_return composeInvoicePdf({.invoice = invoice,
                               .items = items,
                               .paid = paid,
                               .balance = balance,
                               .client = client,
                               .context = context,
                               .branding = letterhead.branding,
                               .logo = letterhead.logo,
                               .seller = seller,
                               .stripePayUrl = std::move(stripePayUrl)});
}

// Does no loading: the figures, rows and logo all come from the argument, so the layout can be run
// on hand-made rows. It throws if the invoice number or the amount is absent.
pdf::Bytes DocumentPdfService::composeInvoicePdf(const InvoiceRows& rows) const {
  const InvoicesRow& invoice = rows.invoice;
  const auto& items = rows.items;
  const auto& client = rows.client;
  const auto& context = rows.context;
  const auto& seller = rows.seller;
  const Money paid = rows.paid, balance = rows.balance;
  const std::string number = required(invoice.invoiceNumber(), "invoice_number");
  const Money amount = money(required(invoice.amount(), "amount"));
  const std::string notes = invoice.notes().value_or("");
  std::vector<_LineItem> lines;
  for (const auto& item : items) {
    // The raw text is kept because it is used twice: the unit is inferred from it as stored, while
    // the printed description goes through pdfSafeText.
    const std::string description = item.description();
    lines.push_back(
        {.description = pdfSafeText(description),
         .quantity = money(item.quantity()),
         .unitPrice = money(item.unitPrice()),
         .listPrice = money(item.listPrice()),
         .discountPercent = money(item.discountPercent()),
         .unit = LineItemUnits::infer(description, item.partId(), {.unit = item.unit()})});
  }
  // An invoice without items still gets one row, so the table agrees with the total: an amount of
  // 250 prints as 1 x 250. The notes serve as its description when there are any.
  if (items.empty())
    lines.push_back({.description = notes.empty() ? "Services" : pdfSafeText(notes),
                     .quantity = Money::fromInt(1),
                     .unitPrice = amount});

  std::vector<_Meta> meta;
  if (const auto due = invoice.dueDate()) meta.push_back({"Due Date", blocks_.date(*due)});
  // Non-blank text here proves that the optional holds a value, so it can be dereferenced on the
  // next line.
  if (const std::string terms = trimmedText(invoice.paymentTerms()); !terms.empty())
    meta.push_back({"Terms", pdfSafeText(termsLabel(*invoice.paymentTerms()))});
  meta.push_back({"Status", pdfSafeText(invoice.status().value_or("draft"))});
  meta.push_back({"Paid", blocks_.currency(paid)});
  meta.push_back({"Balance Due", blocks_.currency(balance)});

  std::vector<Block> body;
  add(body, 0,
      _buildHeader(rows.branding, invoice.createdAt(), number, "INVOICE", rows.logo,
                   {.companyName = seller.companyName,
                    .address = seller.address,
                    .phone = seller.phone,
                    .email = seller.email,
                    .siteName = seller.siteName}));
  // Without a client row the name becomes "Client" and the address, email and phone are left out.
  add(body, 24,
      blocks_._buildCustomerVehicleRow(client ? client->email() : std::nullopt,
                                       _clientAddressLines(client), _clientName(client),
                                       client ? client->phone() : std::nullopt, context.vehicle));
  add(body, 20, blocks_._buildMetaRow(meta));
  add(body, 20, blocks_._buildLineItemsTable(lines));
  // The total is the amount stored on the invoice, not a sum of the rows above it.
  add(body, 12, blocks_.totalLine(amount));
  // With no items the notes have already been printed as the description of the single row, so
  // they are not repeated.
  if (!notes.empty() && !items.empty()) add(body, 16, blocks_.headedText("Notes", notes));
  body.push_back(Spacer{20});
  // The current balance decides whether the card box appears; the provider box does not depend on
  // it.
  for (auto& b : _buildPaymentSection(rows.branding, rows.stripePayUrl, balance))
    body.push_back(std::move(b));
  if (rows.branding) {
    // The result is empty when each section is blank, and then the gap of 20 goes too.
    if (auto policy = blocks_._buildInvoicePolicySections(rows.branding->invoiceWarrantySections))
      add(body, 20, std::move(*policy));
    if (const auto footer = rows.branding->invoiceFooter; footer && !footer->empty())
      add(body, 16, blocks_.footer(*footer));
  }
  // Printed on each invoice. Without a stored signature the captions appear with nothing above
  // them.
  add(body, 28,
      blocks_._buildSignatureSection(context.completionSignatureName, context.completionSignedAt));
  return pdf::render(pageFrame(std::move(body)), _pdfTheme());
}

// ---- estimate

base::Future<pdf::Bytes> DocumentPdfService::generateEstimatePdf(std::int64_t estimateId) {
  auto& estimates = EstimateService::instance();
  const auto found = co_await estimates.getEstimate(estimateId);
  // Estimates load less than invoices: there are no payments, no vehicle context and no shop
  // location, so the header shows the branding alone.
  if (!found) throw std::logic_error(kEstimateNotFound);
  const EstimatesRow estimate = *found;
  const auto items = co_await estimates.getItemsForEstimate(estimateId);
  const auto client = co_await loadClient(estimate.clientId());
  const Letterhead letterhead = co_await loadLetterhead();

  std::vector<_LineItem> lines;
  for (const auto& item : items)
    lines.push_back({.description = pdfSafeText(item.description()),
                     .quantity = money(required(item.quantity(), "quantity")),
                     .unitPrice = money(item.unitPrice()),
                     .listPrice = money(item.listPrice()),
                     .discountPercent = money(item.discountPercent())});
  std::vector<_Meta> meta;
  if (const auto valid = estimate.validUntil())
    meta.push_back({"Valid Until", blocks_.date(*valid)});
  meta.push_back({"Status", pdfSafeText(estimate.status().value_or("draft"))});

  std::vector<Block> body;
  add(body, 0,
      _buildHeader(letterhead.branding, estimate.createdAt(), estimate.estimateNumber(), "ESTIMATE",
                   letterhead.logo));
  add(body, 24,
      blocks_._buildPartyBlock("Prepared For", _clientAddressLines(client), _clientName(client),
                               client ? client->email() : std::nullopt,
                               client ? client->phone() : std::nullopt));
  add(body, 20, blocks_._buildMetaRow(meta));
  add(body, 20, blocks_._buildLineItemsTable(lines));
  add(body, 12, blocks_.totalLine(money(estimate.amount())));
  // The column may be empty; a null JSON value is then parsed, and _hostVehiclePdfBlocks decides
  // whether there is anything to print.
  const auto hostVehicle = estimate.hostVehicle();
  for (auto& b : _hostVehiclePdfBlocks(
           HostVehicleSpec::fromJson(hostVehicle ? base::Json(*hostVehicle) : base::Json())))
    body.push_back(std::move(b));
  if (const auto notes = estimate.notes(); notes && !notes->empty())
    add(body, 16, blocks_.headedText("Notes", *notes));
  // The block depends on the signer's name only. The date is added to it if one is stored, and a
  // signing time without a name prints nothing.
  if (const auto signer = estimate.signatureName()) {
    pdf::Column accepted{.children = {bold("Accepted by"), Text{pdfSafeText(signer)}}};
    if (const auto at = estimate.signedAt())
      accepted.children.push_back(Text{"Signed: " + blocks_.date(*at)});
    add(body, 24, std::move(accepted));
  }
  // Estimates share the invoice footer; purchase orders have one of their own.
  if (letterhead.branding)
    if (const auto footer = letterhead.branding->invoiceFooter; footer && !footer->empty())
      add(body, 16, blocks_.footer(*footer));
  co_return pdf::render(pageFrame(std::move(body)), _pdfTheme());
}

// ---- purchase order

base::Future<pdf::Bytes> DocumentPdfService::generatePurchaseOrderPdf(
    std::int64_t purchaseOrderId) {
  auto& orders = PurchaseOrderService::instance();
  const auto found = co_await orders.getPurchaseOrder(purchaseOrderId);
  if (!found) throw std::logic_error(kPurchaseOrderNotFound);
  const PurchaseOrdersRow order = *found;
  const auto items = co_await orders.getItemsForPurchaseOrder(order.id());
  std::optional<SupplierRow> supplier;
  // No supplier id, or an id without a row, leaves this empty, and the vendor block then shows
  // just the name "Supplier".
  if (const auto supplierId = order.supplierId())
    supplier = co_await orders.getSupplier(*supplierId);
  const Letterhead letterhead = co_await loadLetterhead();

  std::vector<_LineItem> lines;
  // Missing values are filled so that an incomplete order can still be printed: no quantity counts
  // as 1 and no price as 0, which gives a line total of $0.00. No list price is passed, so the
  // rows never show a discount.
  for (const auto& item : items)
    lines.push_back({.description = pdfSafeText(item.description()),
                     .quantity = money(item.quantity().value_or(1)),
                     .unitPrice = money(item.unitPrice().value_or(0))});
  std::vector<_Meta> meta;
  if (const auto expected = order.expectedDelivery())
    meta.push_back({"Expected Delivery", blocks_.date(*expected)});
  meta.push_back({"Status", pdfSafeText(order.status().value_or("draft"))});
  // Made printable before the emptiness test below, so a supplier row with an empty name also
  // falls back to "Supplier".
  const std::string supplierName = supplier ? pdfSafeText(supplier->supplierName()) : "";

  std::vector<Block> body;
  add(body, 0,
      _buildHeader(letterhead.branding, order.createdAt(), order.poNumber(), "PURCHASE ORDER",
                   letterhead.logo));
  add(body, 24,
      blocks_._buildPartyBlock("Vendor", _supplierAddressLines(supplier),
                               supplierName.empty() ? "Supplier" : supplierName,
                               supplier ? supplier->supplierEmail() : std::nullopt,
                               supplier ? supplier->supplierPhone() : std::nullopt));
  add(body, 20, blocks_._buildMetaRow(meta));
  add(body, 20, blocks_._buildLineItemsTable(lines));
  add(body, 12, blocks_.totalLine(money(order.totalAmount())));
  if (const auto notes = order.notes(); notes && !notes->empty())
    add(body, 16, blocks_.headedText("Notes", *notes));
  body.push_back(Spacer{20});
  // With no link and no balance, only the provider box from the branding can appear; the last
  // argument switches its heading.
  for (auto& b : _buildPaymentSection(letterhead.branding, std::nullopt, std::nullopt, true))
    body.push_back(std::move(b));
  if (letterhead.branding)
    if (const auto footer = letterhead.branding->poFooter; footer && !footer->empty())
      add(body, 16, blocks_.footer(*footer));
  co_return pdf::render(pageFrame(std::move(body)), _pdfTheme());
}

// ---- service agreement

base::Future<pdf::Bytes> DocumentPdfService::generateServiceAgreementPdf(std::int64_t agreementId) {
  // Without an organization there is nothing to check the row against, so it is refused too.
  const auto& context = AuthService::instance().organizationContext();
  if (!context || context->organizationId.empty()) throw std::logic_error(kAgreementNotFound);
  // The id is copied because context refers to state held by AuthService, which may change while
  // this coroutine waits for the query.
  const std::string organizationId = context->organizationId;
  // The table is queried directly, so the row is plain JSON; that is why the fields below are read
  // with jsonText and jsonTime and each may be absent.
  auto query = SupaLoom::client()->from("service_agreements");
  query.select("*").eq("id", agreementId).limit(1);
  const auto row = co_await query.maybeSingle();
  // A row without an organization_id compares as different and is refused. An unknown agreement
  // and one of another organization give the same error, so a caller cannot tell them apart.
  if (!row || jsonText(*row, "organization_id") != organizationId)
    throw std::logic_error(kAgreementNotFound);
  std::optional<std::int64_t> clientId;
  // Only a JSON integer is accepted. A missing key, a null or a text leaves the id empty, and the
  // document is addressed to "Client".
  if (auto it = row->find("client_id"); it != row->end() && it->is_number_integer())
    clientId = it->get<std::int64_t>();
  const auto client = co_await loadClient(clientId);
  const Letterhead letterhead = co_await loadLetterhead();

  std::vector<_Meta> meta;
  meta.push_back({"Title", pdfSafeText(jsonText(*row, "title").value_or("Service agreement"))});
  // Title and frequency are always listed, the latter with an empty value if need be; the two
  // entries after them appear only when stored.
  meta.push_back({"Frequency", pdfSafeText(jsonText(*row, "frequency").value_or(""))});
  // The date is printed as the row stores it and does not go through blocks_.date, so its form can
  // differ from the other dates on the page.
  if (const auto next = jsonText(*row, "next_service_date"))
    meta.push_back({"Next service", pdfSafeText(next)});
  if (const auto hours = jsonText(*row, "estimated_hours"))
    meta.push_back({"Est. hours", pdfSafeText(hours)});

  std::vector<Block> body;
  // If created_at is missing or cannot be read, the time of generation is printed. The number is
  // built from the id: agreement 42 becomes "#SA-42" in the header.
  add(body, 0,
      _buildHeader(letterhead.branding,
                   jsonTime(*row, "created_at").value_or(base::DateTime::now()),
                   "SA-" + std::to_string(agreementId), "SERVICE AGREEMENT", letterhead.logo));
  add(body, 24,
      blocks_._buildPartyBlock("Customer", _clientAddressLines(client), _clientName(client),
                               client ? client->email() : std::nullopt,
                               client ? client->phone() : std::nullopt));
  add(body, 20, blocks_._buildMetaRow(meta));
  // Notes made only of blanks are skipped here. The trimmed text is used for the test alone; the
  // notes are printed as stored.
  if (const auto notes = jsonText(*row, "notes"); !trimmedText(notes).empty())
    add(body, 16, blocks_.headedText("Notes", *notes));
  // Stands above the signature and is printed whether or not the agreement has been signed.
  add(body, 24,
      Text{"By signing, the customer agrees to recurring service under the terms described "
           "above.",
           TextStyle{.size = 10, .color = colors::kMuted}});
  if (const auto signer = jsonText(*row, "signature_name")) {
    pdf::Column signedBy{.children = {bold("Signed by"), Text{pdfSafeText(signer)}}};
    if (const auto at = jsonTime(*row, "signed_at"))
      signedBy.children.push_back(Text{"Signed: " + blocks_.date(*at)});
    add(body, 24, std::move(signedBy));
  }
  co_return pdf::render(pageFrame(std::move(body)), _pdfTheme());
}

// ---- portal documents

base::Future<pdf::Bytes> DocumentPdfService::generateFromPortalPayload(
    PortalDocumentPayload payload) {
  // The only wait in this method, done up front so that the three layout methods can be ordinary
  // functions. The payload is taken by value and so lives on in the coroutine across it.
  const std::optional<pdf::Bytes> logo = co_await fetchLogo(payload.branding.logoUrl);
  // Receipts and invoices share one layout, told apart by a flag. The invoice case breaks to the
  // return below the switch, which gives each path a result.
  switch (payload.documentType) {
    case PortalDocumentType::workSummary:
      co_return _generatePortalWorkSummaryPdf(payload, logo);
    case PortalDocumentType::estimate:
      co_return _generatePortalEstimatePdf(payload, logo);
    case PortalDocumentType::receipt:
      co_return _generatePortalInvoicePdf(payload, true, logo);
    case PortalDocumentType::invoice:
      break;
  }
  co_return _generatePortalInvoicePdf(payload, false, logo);
}

pdf::Bytes DocumentPdfService::_generatePortalWorkSummaryPdf(
    const PortalDocumentPayload& payload, const std::optional<pdf::Bytes>& logo) const {
  // Each portal document needs its own part of the payload; without it the method throws before
  // anything is laid out.
  if (!payload.job) throw std::runtime_error("The work summary has no job.");
  const PortalJobInfo& job = *payload.job;
  const OrganizationBranding branding = brandingOf(payload.branding);
  const PortalClientInfo& client = payload.client;
  // Unlike the other documents, which fall back to "draft", a summary without a status reads
  // "completed".
  std::vector<_Meta> meta = {{"Status", pdfSafeText(job.status.value_or("completed"))}};
  if (job.completionSignedAt) meta.push_back({"Signed Off", blocks_.date(*job.completionSignedAt)});

  std::vector<Block> body;
  // The date is that of the sign-off, else of the last update. The job title takes the place of
  // the document number, so "Brake job" is printed as "#Brake job".
  add(body, 0,
      _buildHeader(branding, job.completionSignedAt ? job.completionSignedAt : job.updatedAt,
                   pdfSafeText(job.title), "WORK SUMMARY", logo));
  add(body, 24,
      blocks_._buildPartyBlock("Client", client.addressLines(), client.displayName(), client.email,
                               client.phone));
  add(body, 20, blocks_._buildMetaRow(meta));
  if (job.description && !job.description->empty())
    add(body, 16, blocks_.headedText("Description", *job.description));
  if (job.completionSignatureName)
    add(body, 24,
        pdf::Column{
            .children = {bold("Signed by"), Text{pdfSafeText(job.completionSignatureName)}}});
  if (branding.invoiceFooter && !branding.invoiceFooter->empty())
    add(body, 16, blocks_.footer(*branding.invoiceFooter));
  return pdf::render(pageFrame(std::move(body)), _pdfTheme());
}

pdf::Bytes DocumentPdfService::_generatePortalEstimatePdf(
    const PortalDocumentPayload& payload, const std::optional<pdf::Bytes>& logo) const {
  if (!payload.estimate) throw std::runtime_error("The quote has no estimate.");
  const PortalEstimateInfo& estimate = *payload.estimate;
  const OrganizationBranding branding = brandingOf(payload.branding);
  const PortalClientInfo& client = payload.client;
  std::vector<_Meta> meta;
  if (estimate.validUntil) meta.push_back({"Valid Until", blocks_.date(*estimate.validUntil)});
  meta.push_back({"Status", pdfSafeText(estimate.status.value_or("draft"))});
  std::vector<_LineItem> lines;
  // Portal lines already hold Money values and carry no list price or percent, so the table prints
  // them plain, without a discount note.
  for (const auto& line : payload.lineItems)
    lines.push_back({.description = pdfSafeText(line.description),
                     .quantity = line.quantity,
                     .unitPrice = line.unitPrice});

  std::vector<Block> body;
  add(body, 0,
      _buildHeader(branding, estimate.createdAt, pdfSafeText(estimate.estimateNumber), "QUOTE",
                   logo));
  add(body, 24,
      blocks_._buildPartyBlock("Prepared For", client.addressLines(), client.displayName(),
                               client.email, client.phone));
  add(body, 20, blocks_._buildMetaRow(meta));
  // The space is added even when there are no lines, so the total then stands 32 below the meta
  // row: 20 here and 12 of its own.
  body.push_back(Spacer{20});
  if (!lines.empty()) body.push_back(blocks_._buildLineItemsTable(lines));
  add(body, 12, blocks_.totalLine(estimate.amount));
  // The same host vehicle section as on a staff estimate, including its leading space, so the
  // blocks are appended as they come.
  for (auto& b : _hostVehiclePdfBlocks(
           HostVehicleSpec::fromJson(estimate.hostVehicle.value_or(base::Json()))))
    body.push_back(std::move(b));
  if (estimate.notes && !estimate.notes->empty())
    add(body, 16, blocks_.headedText("Notes", *estimate.notes));
  if (estimate.signatureName) {
    pdf::Column accepted{
        .children = {bold("Accepted by"), Text{pdfSafeText(estimate.signatureName)}}};
    if (estimate.signedAt)
      accepted.children.push_back(Text{"Signed: " + blocks_.date(*estimate.signedAt)});
    add(body, 24, std::move(accepted));
  }
  if (branding.invoiceFooter && !branding.invoiceFooter->empty())
    add(body, 16, blocks_.footer(*branding.invoiceFooter));
  return pdf::render(pageFrame(std::move(body)), _pdfTheme());
}

// With receipt set, the title changes and a thank-you line is added, while due date, terms,
// payment boxes, policies and the signature lines are left out. Line items, payments, notes and
// footer are common to both kinds.
pdf::Bytes DocumentPdfService::_generatePortalInvoicePdf(
    const PortalDocumentPayload& payload, bool receipt,
    const std::optional<pdf::Bytes>& logo) const {
  if (!payload.invoice) throw std::runtime_error("The invoice document has no invoice.");
  const PortalInvoiceInfo& invoice = *payload.invoice;
  const OrganizationBranding branding = brandingOf(payload.branding);
  const PortalClientInfo& client = payload.client;
  const std::string notes = invoice.notes.value_or("");
  std::vector<_LineItem> lines;
  for (const auto& line : payload.lineItems)
    lines.push_back({.description = pdfSafeText(line.description),
                     .quantity = line.quantity,
                     .unitPrice = line.unitPrice});
  if (lines.empty())
    lines.push_back({.description = notes.empty() ? "Services" : pdfSafeText(notes),
                     .quantity = Money::fromInt(1),
                     .unitPrice = invoice.amount});
  std::vector<_Meta> meta;
  if (!receipt) {
    if (invoice.dueDate) meta.push_back({"Due Date", blocks_.date(*invoice.dueDate)});
    if (!trimmedText(invoice.paymentTerms).empty())
      meta.push_back({"Terms", pdfSafeText(termsLabel(*invoice.paymentTerms))});
  }
  meta.push_back({"Status", pdfSafeText(invoice.status.value_or("draft"))});
  meta.push_back({"Paid", blocks_.currency(invoice.paidTotal)});
  // A receipt closes with what was received, an invoice with what is still owed. Both figures come
  // ready from the payload and are not worked out here.
  meta.push_back(receipt ? _Meta{"Amount Received", blocks_.currency(invoice.paidTotal)}
                         : _Meta{"Balance Due", blocks_.currency(invoice.balanceDue)});

  std::vector<Block> body;
  add(body, 0,
      _buildHeader(branding, invoice.createdAt, pdfSafeText(invoice.invoiceNumber),
                   receipt ? "PAYMENT RECEIPT" : "INVOICE", logo));
  add(body, 24,
      blocks_._buildPartyBlock("Bill To", client.addressLines(), client.displayName(), client.email,
                               client.phone));
  add(body, 20, blocks_._buildMetaRow(meta));
  add(body, 20, blocks_._buildLineItemsTable(lines));
  add(body, 12, blocks_.totalLine(invoice.amount));
  if (!payload.payments.empty())
    add(body, 20,
        pdf::Column{
            .children = {bold("Payments"), Spacer{8}, _buildPaymentsTable(payload.payments)}});
  if (!notes.empty() && !payload.lineItems.empty())
    add(body, 16, blocks_.headedText("Notes", notes));
  if (receipt) {
    add(body, 24, bold("Thank you for your payment.", 12));
  } else {
    body.push_back(Spacer{20});
    // No card link or balance is passed, so a portal invoice can show only the provider box from
    // the branding.
    for (auto& b : _buildPaymentSection(branding, std::nullopt, std::nullopt))
      body.push_back(std::move(b));
    if (auto policy = blocks_._buildInvoicePolicySections(branding.invoiceWarrantySections))
      add(body, 20, std::move(*policy));
  }
  if (branding.invoiceFooter && !branding.invoiceFooter->empty())
    add(body, 16, blocks_.footer(*branding.invoiceFooter));
  // Called without a name or time, so only the heading and captions are printed. A receipt has no
  // signature lines.
  if (!receipt) add(body, 24, blocks_._buildSignatureSection(std::nullopt, std::nullopt));
  return pdf::render(pageFrame(std::move(body)), _pdfTheme());
}

}  // namespace app
