/*
 * Builds the set of callables the invoice screen works through, and holds the replacement a test
 * may install. The default set is put together afresh on each request, mostly from service
 * singletons, with wireInvoiceMail filling in the mail members. Callers get a copy, so a later
 * replacement does not reach a screen that already took its set.
 */
#include "app/invoices/invoice_detail_services.h"

#include <stdexcept>
#include <utility>

#include "app/services/identity/app_area.h"
#include "app/services/identity/role_access_service.h"
#include "app/services/invoices/invoice_service.h"
#include "app/services/portal/client_portal_service.h"

namespace app {

namespace {

// The one slot that current() reads and setForTesting() writes; as a function-local static it is
// built on first use.
std::optional<InvoiceDetailServices>& overridden() {
  static std::optional<InvoiceDetailServices> services;
  return services;
}

// The strings come by value so that they live in the coroutine's frame until they are moved into
// the call.
base::Future<void> recordThroughService(std::int64_t invoiceId, std::string method,
                                        std::optional<std::string> notes, base::DateTime received,
                                        double amount) {
  (void)co_await InvoiceService::instance().recordPayment(invoiceId, std::move(method),
                                                          std::move(notes), received, amount);
}

base::Future<std::string> portalPayUrlOf(std::int64_t clientId) {
  auto& portal = ClientPortalService::instance();
  const std::string token = co_await portal.createOrRefreshPortalLink(clientId);
  co_return portal.portalUrlForToken(token);
}

}  // namespace

InvoiceDetailServices InvoiceDetailServices::app() {
  InvoiceDetailServices s;
  // Capturing this reference by reference binds the service object, not the local name, so the
  // lambdas stay usable after app() returns.
  auto& invoices = InvoiceService::instance();
  s.getInvoice = [&invoices](std::int64_t id) { return invoices.getInvoice(id); };
  s.getItems = [&invoices](std::int64_t id) { return invoices.getItemsForInvoice(id); };
  s.getPayments = [&invoices](std::int64_t id) { return invoices.getPaymentsForInvoice(id); };
  s.paymentAccount = [] { return StripeConnectService::instance().getStatus(); };
  s.financingProviders = [] { return FinancingService::instance().enabledProviders(); };
  s.canEditInvoices = [] {
    return RoleAccessService::instance().canEdit(AppArea::financeInvoices);
  };
  s.recordPayment = recordThroughService;
  s.writeOff = [&invoices](std::int64_t id, std::string reason, double amount) {
    return invoices.writeOff(id, std::move(reason), amount);
  };
  wireInvoiceMail(s);
  s.payInvoice = [](std::int64_t id) { return StripeConnectService::instance().payInvoice(id); };
  s.portalPayUrl = portalPayUrlOf;
  s.ensureInvoicePayUrl = [](std::int64_t id) {
    return StripeConnectService::instance().ensureInvoicePayUrl(id);
  };
  s.createFinancingSession = [](std::int64_t id, FinancingProvider provider, Money amount) {
    return FinancingService::instance().createSession(id, provider, amount);
  };
  s.launchFinancingCheckout = [](std::string url) {
    return FinancingService::instance().launchCheckout(std::move(url));
  };
  s.pickDate = [](ui::BuildContext& context, ui::DatePickerOptions options) {
    return ui::showDatePicker(context, std::move(options));
  };
  return s;
}

InvoiceDetailServices InvoiceDetailServices::current() {
  // A replacement counts as a whole: members it leaves empty are not filled from app().
  return overridden() ? *overridden() : app();
}

void InvoiceDetailServices::setForTesting(std::optional<InvoiceDetailServices> services) {
  // Passing nullopt empties the slot and brings the defaults back.
  overridden() = std::move(services);
}

}  // namespace app
