// The one renderer of business documents: each generator loads its document's rows, composes
// them from the shared blocks on US Letter pages and gives the PDF bytes. Sharing, preview and
// saving belong to DocumentShareService.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/database/tables/client_vehicles.h"
#include "app/backend/supabase/database/tables/invoice_items.h"
#include "app/backend/supabase/database/tables/invoices.h"
#include "app/services/assembly_boms/host_vehicle_requirements.h"
#include "app/services/document_pdf/document_pdf_blocks.h"
#include "app/services/portal/portal_document_payload.h"
#include "app/services/settings/organization_settings_service.h"
#include "base/future.h"
#include "platform/pdf/pdf.h"

namespace app {

// Logo bytes a header can show: a picture that decodes and is of a sensible size; none else.
std::optional<pdf::Bytes> usableLogo(const std::optional<std::string>& bytes);

// The company values of the branding as the seller contact combines them.
std::optional<CompanyContact> companyContactOf(const std::optional<OrganizationBranding>& branding);

class DocumentPdfService {
 public:
  static DocumentPdfService& instance();

  static constexpr const char* kInvoiceNotFound = "Invoice not found";
  static constexpr const char* kEstimateNotFound = "Estimate not found";
  static constexpr const char* kPurchaseOrderNotFound = "Purchase order not found";
  static constexpr const char* kAgreementNotFound = "Service agreement not found";

  // `stripePayUrl` is the invoice's online pay address, when it has one.
  base::Future<pdf::Bytes> generateInvoicePdf(std::int64_t invoiceId,
                                              std::optional<std::string> stripePayUrl = {});
  base::Future<pdf::Bytes> generateEstimatePdf(std::int64_t estimateId);
  base::Future<pdf::Bytes> generatePurchaseOrderPdf(std::int64_t purchaseOrderId);
  // Refused as not found also when no organization is in context.
  base::Future<pdf::Bytes> generateServiceAgreementPdf(std::int64_t agreementId);
  base::Future<pdf::Bytes> generateFromPortalPayload(PortalDocumentPayload payload);

  // Seller values that win over the branding's when not blank.
  struct SellerOverrides {
    std::optional<std::string> companyName, address, phone, email, siteName;
  };
  pdf::Block _buildHeader(const std::optional<OrganizationBranding>& branding,
                          const std::optional<base::DateTime>& date, const std::string& number,
                          const std::string& title, const std::optional<pdf::Bytes>& logo,
                          const SellerOverrides& seller = {}) const;
  // Zero, one or two payment boxes.
  std::vector<pdf::Block> _buildPaymentSection(const std::optional<OrganizationBranding>& branding,
                                               const std::optional<std::string>& stripePayUrl,
                                               std::optional<Money> balanceDue,
                                               bool forPurchaseOrder = false) const;
  std::vector<pdf::Block> _hostVehiclePdfBlocks(const HostVehicleSpec& host) const;
  pdf::Block _buildPaymentsTable(const std::vector<PortalPaymentInfo>& payments) const;

  // The invoice's seller: the job's shop location, else the primary one, combined with the
  // branding; a failing location lookup is logged and leaves the company's contact.
  base::Future<_SellerContact> _resolveInvoiceSellerContact(
      InvoicesRow invoice, std::optional<OrganizationBranding> branding);

  struct VehicleContext {
    std::optional<std::string> completionSignatureName;
    std::optional<base::DateTime> completionSignedAt;
    std::optional<ClientVehiclesRow> vehicle;
  };
  // The job's signer and vehicle; a deleted vehicle gives the client's primary (else first) one.
  base::Future<VehicleContext> _resolveInvoiceVehicleContext(InvoicesRow invoice);

  // Everything an invoice prints, loaded.
  struct InvoiceRows {
    InvoicesRow invoice;
    std::vector<InvoiceItemsRow> items;
    Money paid, balance;
    std::optional<ClientsRow> client;
    VehicleContext context;
    std::optional<OrganizationBranding> branding;
    std::optional<pdf::Bytes> logo;
    _SellerContact seller;
    std::optional<std::string> stripePayUrl;
  };
  pdf::Bytes composeInvoicePdf(const InvoiceRows& rows) const;

  // The composed document of the shared page frame (Letter, 40-point margins).
  static pdf::Document pageFrame(std::vector<pdf::Block> body);

  const DocumentPdfBlocks& blocks() const { return blocks_; }

 private:
  DocumentPdfService() = default;

  pdf::Bytes _generatePortalWorkSummaryPdf(const PortalDocumentPayload& payload,
                                           const std::optional<pdf::Bytes>& logo) const;
  pdf::Bytes _generatePortalEstimatePdf(const PortalDocumentPayload& payload,
                                        const std::optional<pdf::Bytes>& logo) const;
  pdf::Bytes _generatePortalInvoicePdf(const PortalDocumentPayload& payload, bool receipt,
                                       const std::optional<pdf::Bytes>& logo) const;

  DocumentPdfBlocks blocks_;
};

}  // namespace app
