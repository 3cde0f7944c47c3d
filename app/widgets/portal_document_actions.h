// The row of buttons under a document on the client portal: download or print it, and for a paid
// invoice its receipt. One tap at a time per row: while a document is fetched, rendered and handed
// to the save dialog or the viewer, every button of the row is disabled.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/services/portal/portal_document_payload.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

// What the row runs; the portal document service's by default, a test may set others.
struct PortalDocumentActionServices {
  using Action = std::function<base::Future<std::optional<std::string>>(
      std::string token, std::int64_t documentId, PortalDocumentType type)>;
  Action download;
  Action print;

  static PortalDocumentActionServices app();
  static PortalDocumentActionServices current();
  static void setForTesting(std::optional<PortalDocumentActionServices> services);
};

struct PortalDocumentActionsProps {
  ui::Key key;
  std::string accessToken;
  PortalDocumentType documentType = PortalDocumentType::invoice;
  std::int64_t documentId = 0;
  bool compact = false;  // icon buttons instead of labelled ones
  bool showReceipt = false;
  std::optional<std::int64_t> receiptInvoiceId;
};

ui::Widget PortalDocumentActions(PortalDocumentActionsProps props);

}  // namespace app
