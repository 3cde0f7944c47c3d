#include "app/purchase_orders/purchase_order_services.h"

#include <stdexcept>
#include <utility>

#include "app/services/document_pdf/document_pdf_service.h"
#include "app/services/documents/document_share_service.h"
#include "app/services/parts/part_suppliers_service.h"
#include "app/services/purchasing/purchase_order_service.h"

namespace app {

namespace {

std::optional<PurchaseOrderServices>& overridden() {
  static std::optional<PurchaseOrderServices> services;
  return services;
}

template <typename T>
base::Future<T> notYet() {
  return base::Future<T>::failed(
      std::make_exception_ptr(std::runtime_error("Purchasing is not available yet.")));
}

}  // namespace

PurchaseOrderServices PurchaseOrderServices::app() {
  PurchaseOrderServices s;
  s.getSuppliers = [] { return notYet<std::vector<SupplierRow>>(); };
  s.searchCatalogParts = [](std::string) { return notYet<std::vector<PartsRow>>(); };
  s.partSuppliers = [](std::int64_t partId) {
    return PartSuppliersService::instance().getForPart(partId);
  };
  s.createPurchaseOrder = [](PurchaseOrderDraft) { return notYet<PurchaseOrdersRow>(); };
  s.getPurchaseOrders = [] { return notYet<std::vector<PurchaseOrdersRow>>(); };
  s.getPurchaseOrder = [](std::int64_t id) {
    return PurchaseOrderService::instance().getPurchaseOrder(id);
  };
  s.getItems = [](std::int64_t id) {
    return PurchaseOrderService::instance().getItemsForPurchaseOrder(id);
  };
  s.getSupplier = [](std::int64_t id) { return PurchaseOrderService::instance().getSupplier(id); };
  s.updateStatus = [](std::int64_t, std::string) {
    return notYet<std::vector<std::string>>();
  };
  s.purchaseOrderPdf = [](std::int64_t id) {
    return DocumentPdfService::instance().generatePurchaseOrderPdf(id);
  };
  s.previewPdf = [](PdfBytes bytes, std::string title) {
    return DocumentShareService::instance().previewPdf(std::move(bytes), std::move(title));
  };
  s.sharePdf = [](PdfBytes bytes, std::string subject, std::string text) {
    return DocumentShareService::instance().sharePdf(std::move(bytes), std::move(subject),
                                                     std::move(text));
  };
  return s;
}

PurchaseOrderServices PurchaseOrderServices::current() {
  return overridden() ? *overridden() : app();
}

void PurchaseOrderServices::setForTesting(std::optional<PurchaseOrderServices> services) {
  overridden() = std::move(services);
}

}  // namespace app
