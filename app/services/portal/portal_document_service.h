// The portal's documents: the payload fetched by token from "portal-document", rendered by the
// one PDF renderer, then saved where the customer chooses or opened in the PDF viewer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/services/portal/portal_document_payload.h"
#include "base/future.h"

namespace app {

class PortalDocumentService {
 public:
  static PortalDocumentService& instance();

  static constexpr const char* kCouldNotLoad = "Could not load document.";

  // None when the backend refuses, the call fails or the answer cannot be read.
  base::Future<std::optional<PortalDocumentPayload>> fetchPayload(std::string token,
                                                                  std::int64_t documentId,
                                                                  PortalDocumentType type);
  // None when saved, else the sentence for the customer. Render errors raise.
  base::Future<std::optional<std::string>> download(std::string token, std::int64_t documentId,
                                                    PortalDocumentType type);
  // None when the preview opened, or kCouldNotLoad; render and preview errors raise.
  base::Future<std::optional<std::string>> printDocument(std::string token, std::int64_t documentId,
                                                         PortalDocumentType type);

 private:
  PortalDocumentService() = default;
};

}  // namespace app
