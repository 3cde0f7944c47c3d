// What the invoice editor reads and writes, in one place: the app's own services by default; a
// test may replace a member (a load that waits, a save that is refused).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/sqlite/queries/read.h"
#include "app/backend/supabase/database/tables/invoice_items.h"
#include "app/backend/supabase/database/tables/invoices.h"
#include "app/backend/supabase/database/tables/organization_locations.h"
#include "app/backend/supabase/database/tables/parts.h"
#include "app/invoices/invoice_tax_terms.h"
#include "app/models/document_line_input.h"
#include "app/models/service_item.h"
#include "app/models/tax_profile.h"
#include "app/services/invoicing_draft/job_invoice_builder_service.h"
#include "app/utils/money.h"
#include "base/future.h"
#include "base/json.h"
#include "base/time.h"
#include "engine/core/element.h"

namespace app {

// One save of the editor: an update when `invoiceId` is set, else a create.
struct InvoiceSaveRequest {
  std::optional<std::int64_t> invoiceId;
  std::int64_t clientId = 0;
  std::vector<DocumentLineInput> lines;  // none for a lump-sum invoice
  double amount = 0;                     // the subtotal before tax
  base::DateTime dueDate = base::DateTime::now();
  std::optional<std::int64_t> jobId;
  std::optional<std::string> notes;
  std::string paymentTerms = "net_30";
  double taxRate = 0;  // a fraction
  double taxAmount = 0;
  std::optional<std::int64_t> taxProfileId;
  base::Json taxBreakdown = base::Json::array();  // {name, rate, amount} each
  std::optional<std::string> taxLocationBasis;
  std::optional<std::int64_t> organizationLocationId;
};

struct CreateInvoiceServices {
  std::function<base::Future<InvoiceTaxDefaults>()> taxDefaults;
  // What an edit reads again besides the invoice.
  std::function<base::Future<std::vector<TaxProfile>>()> taxProfiles;
  std::function<base::Future<std::vector<OrganizationLocationsRow>>()> shopLocations;
  // The line editor's catalog.
  std::function<base::Future<std::vector<ServiceItem>>()> pricebookItems;
  std::function<base::Future<std::vector<PartsRow>>()> catalogParts;
  std::function<base::Future<Money>()> defaultHourlyRate;
  // The client as this device holds it (the backend id on the local row).
  std::function<base::Future<std::optional<GetClientsRow>>(std::int64_t clientId)> localClient;
  std::function<base::Future<std::optional<GetClientsRow>>(ui::BuildContext&)> pickClient;
  // The stored invoice and its lines, in the order they were entered.
  std::function<base::Future<std::optional<InvoicesRow>>(std::int64_t)> getInvoice;
  std::function<base::Future<std::vector<InvoiceItemsRow>>(std::int64_t)> getItems;
  // The stored row after the write.
  std::function<base::Future<InvoicesRow>(InvoiceSaveRequest)> save;
  // Flags the device's job (business id) invoiced.
  std::function<base::Future<void>(std::string localJobId)> markJobInvoiced;

  // Drafting from a job: the picker, every job on the device, the backend ids of a business job
  // id and of a local client id (none when not on the backend), and the draft itself.
  std::function<base::Future<std::optional<GetJobsRow>>(ui::BuildContext&)> pickJob;
  std::function<base::Future<std::vector<GetJobsRow>>()> localJobs;
  std::function<base::Future<std::optional<std::int64_t>>(std::string localJobId)> backendJobId;
  std::function<base::Future<std::optional<std::int64_t>>(std::string localClientId)>
      backendClientId;
  std::function<base::Future<JobInvoiceDraft>(JobLaborBillingMode, std::string localJobId,
                                              JobMaterialsInvoiceMode,
                                              std::optional<std::int64_t> backendJobId)>
      buildDraft;

  // The app's own.
  static CreateInvoiceServices app();
  // What the editor uses: the app's own unless a test set others.
  static CreateInvoiceServices current();
  static void setForTesting(std::optional<CreateInvoiceServices> services);
};

}  // namespace app
