/*
 * Looks the estimate up, renders it to PDF bytes and hands them to the viewer under the estimate's
 * number, turning any exception on the way into text.
 */
#include "app/custom_code/actions/preview_estimate_pdf.h"

#include "app/services/document_pdf/document_pdf_service.h"
#include "app/services/documents/document_share_service.h"
#include "app/services/estimates/estimate_service.h"
#include "base/future.h"

namespace app {

base::Future<std::optional<std::string>> previewEstimatePdf(std::int64_t estimateId) {
  std::optional<std::string> failure;
  try {
    // Looked up before rendering, so a missing estimate gets its own answer and no PDF is
    // generated for it.
    const auto estimate = co_await EstimateService::instance().getEstimate(estimateId);
    if (!estimate) co_return "Estimate not found";
    auto bytes = co_await DocumentPdfService::instance().generateEstimatePdf(estimateId);
    co_await DocumentShareService::instance().previewPdf(std::move(bytes),
                                                         estimate->estimateNumber());
  } catch (...) {
    // Whatever was thrown, the caller gets a text and no failure.
    failure = base::describeError(std::current_exception());
  }
  co_return failure;
}

}  // namespace app
