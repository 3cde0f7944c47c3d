// The invoices of the organization or of one client, and on two more tabs the jobs on this device
// that still need an invoice and those already invoiced, so that billing starts from the work done.
// Also shown without its app bar inside the client page.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/sqlite/queries/read.h"
#include "app/backend/supabase/database/tables/invoices.h"
#include "base/future.h"
#include "engine/core/element.h"

namespace app {

class WexloomTheme;

// What the list reads and does, the app's own by default; a test may replace a member.
struct InvoiceListServices {
  std::function<base::Future<std::vector<InvoicesRow>>()> allInvoices;
  std::function<base::Future<std::vector<InvoicesRow>>(std::int64_t clientId)> clientInvoices;
  // Every job on the device with its client's name, by scheduled date.
  std::function<base::Future<std::vector<GetJobsRow>>()> localJobs;
  // The client's id in the local database (its `client_id`), none when it is not there.
  std::function<base::Future<std::optional<std::string>>(std::int64_t clientId)> localClientId;
  std::function<base::Future<std::optional<std::int64_t>>(std::string localClientId)>
      backendClientId;
  // Whether the user may take the invoices away as files.
  std::function<bool()> mayExport;
  // None on success, else the text to show.
  std::function<base::Future<std::optional<std::string>>()> exportCsv;
  // The client's portal link (a valid one reused); raises when none can be made.
  std::function<base::Future<std::string>(std::int64_t clientId)> portalLink;

  static InvoiceListServices app();
  static InvoiceListServices current();
  static void setForTesting(std::optional<InvoiceListServices> services);
};

// The chip's label and colour of a stored status (none counts as "draft").
std::string invoiceStatusLabel(const std::optional<std::string>& status);
ui::Color invoiceStatusColor(const WexloomTheme& theme, const std::optional<std::string>& status);

// Whether a local job whose `client_id` is jobClientId belongs to the list's client: every job
// does without a client; otherwise its trimmed id must be the backend id's text or the local id.
bool invoiceListJobMatchesClient(const std::string& jobClientId,
                                 std::optional<std::int64_t> clientId,
                                 const std::optional<std::string>& localClientId);

struct InvoiceListProps {
  ui::Key key;
  std::optional<std::int64_t> clientId;  // the backend client id
  std::optional<std::string> clientName;
  bool embedded = false;
  double listBottomPadding = 0;
};

class InvoiceListWidget : public ui::StatefulWidget {
 public:
  explicit InvoiceListWidget(InvoiceListProps props);
  InvoiceListProps props;
  std::shared_ptr<ui::StateBase> createState() const override;
};

// Keys: "invoices-export", "invoices-add", "invoices-create" and "invoices-portal-link"
// (embedded), the tabs
// "invoices-tab-invoices", "invoices-tab-notInvoiced", "invoices-tab-invoiced", the lists
// "invoices-list" and "invoice-jobs-list", rows "invoice-row-" + id and "invoice-job-" + job id,
// "invoice-job-bill-" + job id, "invoices-empty", "invoices-loading".

}  // namespace app
