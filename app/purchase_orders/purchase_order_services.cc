/*
 * Connects the purchase order screens to the app's services through a struct of replaceable
 * functions. app() fills it with calls to the service singletons, and current() returns the test
 * override if one is set, else a newly filled struct. The override is a single value for the whole
 * process, so whoever sets it must clear it again.
 */
#include "app/purchase_orders/purchase_order_services.h"

#include <utility>

#include "app/services/assembly_boms/build_order_service.h"
#include "app/services/document_pdf/document_pdf_service.h"
#include "app/services/documents/document_share_service.h"
#include "app/services/parts/part_suppliers_service.h"
#include "app/services/purchasing/purchase_order_service.h"
#include "engine/widgets/pickers.h"

namespace app {

namespace {

// Created on first use, so it does not depend on the order in which globals are initialized. Empty
// means that no override is set.
std::optional<PurchaseOrderServices>& overridden() {
  static std::optional<PurchaseOrderServices> services;
  return services;
}

}  // namespace

PurchaseOrderServices PurchaseOrderServices::app() {
  PurchaseOrderServices s;
  // The singleton is looked up when the function is called, not while the struct is being filled.
  s.getSuppliers = [] { return PurchaseOrderService::instance().getSuppliers(); };
  s.searchCatalogParts = [](std::string text) {
    return BuildOrderService::instance().searchCatalogParts(std::move(text));
  };
  s.partSuppliers = [](std::int64_t partId) {
    return PartSuppliersService::instance().getForPart(partId);
  };
  // Takes the draft apart into the service's arguments; the lines and notes are moved out of this
  // function's own copy.
  s.createPurchaseOrder = [](PurchaseOrderDraft draft) {
    return PurchaseOrderService::instance().createPurchaseOrder(
        std::move(draft.lines), std::move(draft.notes), draft.supplierId, draft.expectedDelivery);
  };
  s.pickDay = [](ui::BuildContext& context, DayChoice choice) {
    return ui::showDatePicker(
        context, {.initialDate = choice.initial, .firstDate = choice.first, .lastDate = choice.last});
  };
  s.getPurchaseOrders = [] { return PurchaseOrderService::instance().getPurchaseOrders(); };
  s.getPurchaseOrder = [](std::int64_t id) {
    return PurchaseOrderService::instance().getPurchaseOrder(id);
  };
  s.getItems = [](std::int64_t id) {
    return PurchaseOrderService::instance().getItemsForPurchaseOrder(id);
  };
  s.getSupplierOfOrder = [](std::int64_t id) {
    return PurchaseOrderService::instance().getSupplierOfPurchaseOrder(id);
  };
  s.updateStatus = [](std::int64_t id, std::string status) {
    return PurchaseOrderService::instance().updatePurchaseOrderStatus(id, std::move(status));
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

// Returns a copy, so a later override does not alter the functions a caller already holds.
PurchaseOrderServices PurchaseOrderServices::current() {
  return overridden() ? *overridden() : app();
}

// An empty optional removes the override and brings back the functions of app().
void PurchaseOrderServices::setForTesting(std::optional<PurchaseOrderServices> services) {
  overridden() = std::move(services);
}

}  // namespace app
