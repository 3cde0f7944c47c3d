// The client page's service agreements card: the client's agreements, newest first, with adding,
// editing, sending for signature (the portal link goes on the clipboard), the PDF, the next job
// at once and cancelling.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/services/agreements/service_agreement_service.h"
#include "base/future.h"
#include "base/json.h"
#include "engine/core/widget.h"

namespace app {

// What the card calls; each empty one is the app's own.
struct ServiceAgreementsCardServices {
  ServiceAgreementService* agreements = nullptr;
  // The client's portal address, reusing a valid token.
  std::function<base::Future<std::string>(std::int64_t clientId)> portalLink;
  // The agreement's PDF; the card hands it to the share facility.
  std::function<base::Future<std::vector<std::uint8_t>>(std::int64_t agreementId)> renderPdf;
};

class AppLocalizations;

// The five keys' labels; any other key as it is.
std::string agreementFrequencyLabel(const AppLocalizations& l10n, const std::string& key);
// The row's subtitle: frequency label, "Next: " date, status label, hours + "h", "Inactive".
std::string agreementSubtitle(const AppLocalizations& l10n, const base::Json& row);
// "Recurring maintenance or visits", "1 agreement", "N agreements".
std::string agreementsCountLine(std::size_t count);
class ServiceAgreementsCard : public ui::StatefulWidget {
 public:
  explicit ServiceAgreementsCard(std::int64_t clientId, ui::Key key = {},
                                 ServiceAgreementsCardServices services = {});
  std::shared_ptr<ui::StateBase> createState() const override;

  std::int64_t clientId;
  ServiceAgreementsCardServices services;
};

// Keys: "agreements-loading", "agreements-error" with "agreements-retry", "agreements-header",
// "agreements-count", "agreements-toggle", "agreements-add", per row "agreement-" + id with
// "agreement-subtitle-" + id and "agreement-menu-" + id (choices "edit", "send", "pdf", "job",
// "cancel"). The dialog: "agreement-title", "agreement-frequency", "agreement-next",
// "agreement-hours", "agreement-notes", "agreement-dialog-cancel", "agreement-dialog-save".

}  // namespace app
