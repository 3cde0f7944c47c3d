#include "app/services/reports/shop_report_export.h"

#include <cstdio>
#include <exception>

#include "app/services/documents/document_share_service.h"
#include "app/services/reports/shop_report_pdf_service.h"
#include "platform/files/private_temp.h"

namespace app {

std::string ShopReportExport::fileStem(const ShopReportResult& result, const base::DateTime& at) {
  const base::DateTime local = at.toLocal();
  char when[32];
  std::snprintf(when, sizeof when, "%04d%02d%02d_%02d%02d", local.year(), local.month(),
                local.day(), local.hour(), local.minute());
  const std::string name =
      result.reportTemplate ? shopReportTemplateName(result.reportTemplate->id) : "report";
  return "shop_report_" + name + "_" + when;
}

std::string ShopReportExport::subject(const ShopReportResult& result) {
  return "Baltrune " + (result.reportTemplate ? result.reportTemplate->title : std::string());
}

base::Future<void> ShopReportExport::shareBuilderResult(const ShopReportResult& result,
                                                        ShareFile share) {
  const std::string text =
      ShopReportBuilderService::toCsv(result.columnIds, result.headers(), result.rows);
  // A new file each time, never through a link left in the folder.
  const std::string path = files::PrivateTempDir::instance().createFile(
      fileStem(result, base::DateTime::now()), ".csv", files::Bytes(text.begin(), text.end()));
  SharedFile file{path, "text/csv", subject(result)};
  if (share) {
    co_await share(std::move(file));
  } else {
    co_await shareFileOnDesktop(std::move(file));
  }
}

base::Future<std::optional<std::string>> ShopReportExport::shareBuilderPdf(
    const ShopReportResult& result) {
  pdf::Bytes bytes;
  try {
    bytes = ShopReportPdfService::instance().buildPdf(result);
  } catch (const std::exception& e) {
    co_return std::string(e.what());
  }
  co_return co_await DocumentShareService::instance().sharePdf(
      std::move(bytes), subject(result), std::nullopt,
      fileStem(result, base::DateTime::now()) + ".pdf");
}

}  // namespace app
