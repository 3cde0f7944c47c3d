#include "app/services/invoices/invoice_service.h"

namespace app {

InvoiceService& InvoiceService::instance() {
  static InvoiceService service;
  return service;
}

InvoiceService::InvoiceService(NowMillis now) : now_(std::move(now)) {}

base::Future<InvoicesRow> InvoiceService::createInvoice(std::int64_t, std::vector<DocumentLineInput>,
                                                        double, CreateInvoiceOptions) {
  throw std::logic_error("not built yet");
}

std::string InvoiceService::invoiceNumberFor(std::int64_t epochMillis) {
  return "INV-" + std::to_string(epochMillis).substr(5);
}
std::string InvoiceService::normalizeStatus(const std::string&) { return "draft"; }
double InvoiceService::taxFor(double, double) { return 0; }

}  // namespace app
