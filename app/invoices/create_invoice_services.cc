/*
 * Binds each operation of the invoice editor to the service singleton or local database call that
 * carries it out. The editor asks for the current set, which is the one a test has stored or else
 * a newly built set of the app's own. The bindings look up their singletons when they are called,
 * so building a set starts no load. Local reads first wait for the database to be initialised.
 */
#include "app/invoices/create_invoice_services.h"

#include <utility>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/clients/client_selector_sheet.h"
#include "app/jobs/job_selector_sheet.h"
#include "app/services/identity/organization_location_service.h"
#include "app/services/invoices/invoice_service.h"
#include "app/services/jobs/job_id_resolver.h"
#include "app/services/jobs/job_invoice_status_service.h"
#include "app/services/parts/part_catalog_service.h"
#include "app/services/pricebook/pricebook_service.h"
#include "app/services/settings/organization_settings_service.h"
#include "app/services/tax/tax_service.h"

namespace app {

namespace {

// Holds the test's replacement for the whole process; empty means that the app's own services are
// used. As a function-local static it is created on first use, whatever the order of static
// initialisation.
std::optional<CreateInvoiceServices>& overridden() {
  static std::optional<CreateInvoiceServices> services;
  return services;
}

// Goes through the local clients and compares the backend id on each row, since the editor knows a
// client by that id. The first match is moved out of the list; no match gives an empty result, not
// an error.
base::Future<std::optional<GetClientsRow>> localClientById(std::int64_t clientId) {
  co_await SQLiteManager::instance().initialize();
  for (auto& row : co_await SQLiteManager::instance().getClients("")) {
    if (row.id() == clientId) co_return std::move(row);
  }
  co_return std::nullopt;
}

// Turns one request into an update or a create, depending only on whether invoiceId is set. Both
// branches hand on the same tax, due date, job and location fields, so a field added to the
// request has to be added in both.
base::Future<InvoicesRow> saveThroughService(InvoiceSaveRequest r) {
  auto& service = InvoiceService::instance();
  if (r.invoiceId) {
    return service.updateInvoice(*r.invoiceId, std::move(r.lines),
                                 {.clientId = r.clientId,
                                  .dueDate = r.dueDate,
                                  .jobId = r.jobId,
                                  .amount = r.amount,
                                  .taxAmount = r.taxAmount,
                                  .taxRate = r.taxRate,
                                  .notes = std::move(r.notes),
                                  .organizationLocationId = r.organizationLocationId,
                                  .paymentTerms = std::move(r.paymentTerms),
                                  .taxBreakdown = std::move(r.taxBreakdown),
                                  .taxLocationBasis = std::move(r.taxLocationBasis),
                                  .taxProfileId = r.taxProfileId});
  }
  // A create takes client, lines and subtotal as plain arguments, while the update above takes
  // client and amount among its named fields. Each moved member is used once, so the moves do not
  // disturb the other reads of the request.
  return service.createInvoice(r.clientId, std::move(r.lines), r.amount,
                               {.dueDate = r.dueDate,
                                .jobId = r.jobId,
                                .notes = std::move(r.notes),
                                .organizationLocationId = r.organizationLocationId,
                                .paymentTerms = std::move(r.paymentTerms),
                                .taxAmount = r.taxAmount,
                                .taxBreakdown = std::move(r.taxBreakdown),
                                .taxLocationBasis = std::move(r.taxLocationBasis),
                                .taxProfileId = r.taxProfileId,
                                .taxRate = r.taxRate});
}

}  // namespace

CreateInvoiceServices CreateInvoiceServices::app() {
  CreateInvoiceServices s;
  s.taxDefaults = loadInvoiceTaxDefaults;
  s.taxProfiles = [] { return TaxService::instance().listProfiles(); };
  s.shopLocations = [] { return OrganizationLocationService::instance().listActive(); };
  s.pricebookItems = [] { return PricebookService::instance().listItems(); };
  s.catalogParts = [] { return PartCatalogService::instance().listParts(); };
  s.defaultHourlyRate = [] { return OrganizationSettingsService::getDefaultHourlyRate(); };
  s.localClient = localClientById;
  s.pickClient = [](ui::BuildContext& c) { return ClientSelectorSheet::show(c); };
  s.getInvoice = [](std::int64_t id) { return InvoiceService::instance().getInvoice(id); };
  s.getItems = [](std::int64_t id) { return InvoiceService::instance().getItemsForInvoice(id); };
  s.save = saveThroughService;
  s.markJobInvoiced = [](std::string localJobId) {
    return JobInvoiceStatusService::instance().setInvoiced(true, std::move(localJobId));
  };
  s.pickJob = [](ui::BuildContext& c) { return JobSelectorSheet::show(c); };
  // The lambda is a coroutine that captures nothing, so it can resume after the wait even if the
  // std::function holding it is gone. A capture would live in the lambda object and could dangle.
  s.localJobs = []() -> base::Future<std::vector<GetJobsRow>> {
    co_await SQLiteManager::instance().initialize();
    co_return co_await SQLiteManager::instance().getJobs("");
  };
  // The name is taken by value and moved on, so the lookup does not depend on the caller's string.
  s.backendJobId = [](std::string id) {
    return JobIdResolver::instance().supabaseJobIdFromLocalJobId(std::move(id));
  };
  s.backendClientId = [](std::string id) {
    return JobIdResolver::instance().supabaseClientIdFromLocalClientId(std::move(id));
  };
  s.buildDraft = [](JobLaborBillingMode labor, std::string localJobId,
                    JobMaterialsInvoiceMode materials, std::optional<std::int64_t> backendJobId) {
    return JobInvoiceBuilderService::instance().buildDraft(labor, std::move(localJobId), materials,
                                                           backendJobId);
  };
  return s;
}

// Returns a copy, so a set already taken keeps its functions when the override changes later.
CreateInvoiceServices CreateInvoiceServices::current() {
  return overridden() ? *overridden() : app();
}

// Replaces the set as a whole, so a test that changes a few members starts from app() and edits
// that. Passing std::nullopt brings back the app's own services.
void CreateInvoiceServices::setForTesting(std::optional<CreateInvoiceServices> services) {
  overridden() = std::move(services);
}

}  // namespace app
