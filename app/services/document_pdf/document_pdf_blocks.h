// The building blocks every business document is composed of: texts made printable, money, dates
// and the boxes, rows and tables of the documents, as pdf::Block values. Nothing here reads or
// writes anything.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/backend/supabase/database/tables/client_vehicles.h"
#include "app/backend/supabase/database/tables/clients.h"
#include "app/backend/supabase/database/tables/organization_locations.h"
#include "app/backend/supabase/database/tables/supplier.h"
#include "app/models/invoice_document_section.h"
#include "app/utils/money.h"
#include "base/time.h"
#include "platform/pdf/pdf.h"

namespace app {

// The fonts every document is set in, loaded once per process: Nunito from the app's font
// folders, else DejaVu Sans alone (said once on the debug console), and Nimbus Sans for the
// documents that choose it.
const pdf::FontSet& _pdfTheme();

// The text with the common typographic characters (dashes, curly quotes, bullets, ellipsis,
// no-break space) replaced by their ASCII forms; empty for none.
std::string pdfSafeText(const std::optional<std::string>& text);

namespace pdf_colors {
inline constexpr pdf::Color kLink = pdf::Color::hex(0x1565C0);
inline constexpr pdf::Color kMuted = pdf::Color::hex(0x616161);
inline constexpr pdf::Color kStruck = pdf::Color::hex(0x757575);
inline constexpr pdf::Color kBorder = pdf::Color::hex(0xE0E0E0);
inline constexpr pdf::Color kHeaderFill = pdf::Color::hex(0xEEEEEE);
inline constexpr pdf::Color kPaymentFill = pdf::Color::hex(0xE3F2FD);
inline constexpr pdf::Color kPolicy = pdf::Color::hex(0x424242);
}  // namespace pdf_colors

// One row of the line-items table; `description` already printable.
struct _LineItem {
  std::string description;
  Money quantity;
  Money unitPrice;
  std::optional<Money> listPrice;
  std::optional<Money> discountPercent;
  std::optional<std::string> unit;
};

// One label/value pair of the meta row, both already printable.
struct _Meta {
  std::string label;
  std::string value;
};

// The seller identity an invoice header prints.
struct _SellerContact {
  std::optional<std::string> companyName, siteName, address, phone, email;
};

// The company's own contact values, as the branding holds them.
struct CompanyContact {
  std::optional<std::string> companyName, street, city, state, zip, phone, email;
};

// The invoice's seller: each address part and the phone from the shop location when it has one,
// else from the company; the e-mail always the company's.
_SellerContact combineSellerContact(const std::optional<OrganizationLocationsRow>& location,
                                    const std::optional<CompanyContact>& company);

std::string _clientName(const std::optional<ClientsRow>& client);
std::vector<std::string> _clientAddressLines(const std::optional<ClientsRow>& client);
std::vector<std::string> _supplierAddressLines(const std::optional<SupplierRow>& supplier);

// Builders with the number, date and time formats of one locale, fixed when made.
class DocumentPdfBlocks {
 public:
  // The default locale of this moment.
  DocumentPdfBlocks();
  explicit DocumentPdfBlocks(std::string locale);

  std::string currency(Money amount) const;
  // "Mar 5, 2026" in local time.
  std::string date(const base::DateTime& when) const;
  // "3:07 PM" in local time.
  std::string time(const base::DateTime& when) const;

  pdf::Block _buildPartyBlock(const std::string& title, const std::vector<std::string>& lines,
                              const std::string& name,
                              const std::optional<std::string>& email = std::nullopt,
                              const std::optional<std::string>& phone = std::nullopt) const;
  pdf::Block _buildCustomerVehicleRow(const std::optional<std::string>& email,
                                      const std::vector<std::string>& addressLines,
                                      const std::string& name,
                                      const std::optional<std::string>& phone,
                                      const std::optional<ClientVehiclesRow>& vehicle) const;
  pdf::Block _buildMetaRow(const std::vector<_Meta>& entries) const;
  pdf::Block _tableHeader(const std::string& text) const;
  pdf::Block _buildLineItemsTable(const std::vector<_LineItem>& items) const;
  pdf::Block _buildSignatureSection(const std::optional<std::string>& signedName,
                                    const std::optional<base::DateTime>& signedAt) const;
  // None when no section has text.
  std::optional<pdf::Block> _buildInvoicePolicySections(
      const std::vector<InvoiceDocumentSection>& sections) const;
  // A bold heading, then the text (the "Notes" and "Description" blocks).
  pdf::Block headedText(const std::string& heading, const std::string& text) const;
  // "Total: " and the amount, bold, right-aligned.
  pdf::Block totalLine(Money amount) const;
  // The closing footer text in small grey.
  pdf::Block footer(const std::string& text) const;

 private:
  std::string locale_;
};

}  // namespace app
