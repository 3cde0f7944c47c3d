/*
 * Turns a portal token and a document id into a PDF that is either saved or previewed. Both paths
 * first await fetchPayload, which folds refusals and exceptions alike into an empty optional, then
 * hand the payload to DocumentPdfService and the resulting bytes to DocumentShareService. Errors
 * thrown while rendering, saving or previewing are not caught here and travel on to the caller.
 */
#include "app/services/portal/portal_document_service.h"

#include "app/services/document_pdf/document_pdf_service.h"
#include "app/services/documents/document_share_service.h"
#include "app/services/portal/portal_call.h"
#include "base/debug_log.h"

namespace app {

PortalDocumentService& PortalDocumentService::instance() {
  // Created on first use and never deleted, so no destructor runs at exit while something else may
  // still hold the reference.
  static PortalDocumentService* service = new PortalDocumentService();
  return *service;
}

base::Future<std::optional<PortalDocumentPayload>> PortalDocumentService::fetchPayload(
    std::string token, std::int64_t documentId, PortalDocumentType type) {
  try {
    // Awaiting and decoding both sit inside the try, so a payload that fromJson rejects is logged
    // and ends as none, just like a failed call.
    const base::Json answer = co_await invokePortalFunction(
        "portal-document", {{"access_token", token},
                            {"document_type", std::string(portalDocumentTypeApi(type))},
                            {"document_id", documentId}});
    if (portalAnswerOk(answer)) co_return PortalDocumentPayload::fromJson(answer);
    base::debugConsole("PortalDocumentService: " + portalAnswerError(answer).value_or("null"));
  } catch (...) {
    base::debugConsole("PortalDocumentService.fetchPayload: " +
                       base::describeError(std::current_exception()));
  }
  co_return std::nullopt;
}

base::Future<std::optional<std::string>> PortalDocumentService::download(std::string token,
                                                                         std::int64_t documentId,
                                                                         PortalDocumentType type) {
  auto payload = co_await fetchPayload(std::move(token), documentId, type);
  // Callers read none as success, so a failed fetch has to come back as a sentence.
  if (!payload) co_return std::string(kCouldNotLoad);
  const std::string name = payload->fileName();
  auto bytes = co_await DocumentPdfService::instance().generateFromPortalPayload(*payload);
  co_return co_await DocumentShareService::instance().downloadPdf(std::move(bytes), name);
}

base::Future<std::optional<std::string>> PortalDocumentService::printDocument(
    std::string token, std::int64_t documentId, PortalDocumentType type) {
  auto payload = co_await fetchPayload(std::move(token), documentId, type);
  if (!payload) co_return std::string(kCouldNotLoad);
  const std::string title = payload->previewTitle();
  auto bytes = co_await DocumentPdfService::instance().generateFromPortalPayload(*payload);
  co_await DocumentShareService::instance().previewPdf(std::move(bytes), std::move(title));
  co_return std::nullopt;
}

}  // namespace app
