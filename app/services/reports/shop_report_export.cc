/*
 * Sends a built report result out in two forms: CSV text through the fixed reports' sharing, PDF
 * bytes through the document sharing. Both take the file stem and the subject from the result's
 * template. The result is held by reference across the coroutines, so the caller keeps it alive
 * until the future finishes.
 */
#include "app/services/reports/shop_report_export.h"

#include <cstdio>
#include <exception>

#include "app/services/documents/document_share_service.h"
#include "app/services/reports/manufacturing_report_service.h"
#include "app/services/reports/shop_report_pdf_service.h"

namespace app {

std::string ShopReportExport::fileStem(const ShopReportResult& result) {
  // The template pointer may be null; the stem is then "shop_report_report".
  return "shop_report_" +
         (result.reportTemplate ? shopReportTemplateName(result.reportTemplate->id) : "report");
}

std::string ShopReportExport::pdfFileName(const ShopReportResult& result,
                                          const base::DateTime& at) {
  const base::DateTime local = at.toLocal();
  // "_20240305_1407.pdf" takes 18 characters and the terminator, so 32 leaves room.
  char when[32];
  std::snprintf(when, sizeof when, "_%04d%02d%02d_%02d%02d.pdf", local.year(), local.month(),
                local.day(), local.hour(), local.minute());
  return fileStem(result) + when;
}

std::string ShopReportExport::subject(const ShopReportResult& result) {
  return "Baltrune " + (result.reportTemplate ? result.reportTemplate->title : std::string());
}

base::Future<void> ShopReportExport::shareBuilderResult(const ShopReportResult& result) {
  co_await ManufacturingReportExportService::instance()._share(
      ShopReportBuilderService::toCsv(result.columnIds, result.headers(), result.rows),
      fileStem(result), subject(result));
}

base::Future<std::optional<std::string>> ShopReportExport::shareBuilderPdf(
    const ShopReportResult& result) {
  pdf::Bytes bytes;
  // Only the rendering is covered: its exception becomes the returned text, while one thrown by
  // the sharing below is not caught here.
  try {
    bytes = ShopReportPdfService::instance().buildPdf(result);
  } catch (const std::exception& e) {
    co_return std::string(e.what());
  }
  co_return co_await DocumentShareService::instance().sharePdf(
      std::move(bytes), subject(result), std::nullopt, pdfFileName(result, base::DateTime::now()));
}

}  // namespace app
