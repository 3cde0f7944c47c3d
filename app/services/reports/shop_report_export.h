// The report builder's two exports: the result as a CSV file and as a PDF, each named
// "shop_report_" + the template's name + the local time ("shop_report_soMargin_20240305_1407").
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/admin/desktop_share.h"
#include "app/services/reports/shop_report_builder_service.h"
#include "base/future.h"
#include "base/time.h"
#include "platform/pdf/pdf.h"

namespace app {

struct ShopReportExport {
  // "shop_report_" + the template's name + "_" + "yyyyMMdd_HHmm" of the local time.
  static std::string fileStem(const ShopReportResult& result, const base::DateTime& at);
  // "Baltrune " + the template's title.
  static std::string subject(const ShopReportResult& result);

  // Writes the CSV into the private temporary folder and hands it to `share` as "text/csv"
  // (the desktop's save dialog and mail composer when empty). Failures reach the caller.
  static base::Future<void> shareBuilderResult(const ShopReportResult& result,
                                               ShareFile share = {});
  // The PDF handed to the mail composer or the save dialog; nothing on success, else the
  // failure's text.
  static base::Future<std::optional<std::string>> shareBuilderPdf(const ShopReportResult& result);
};

}  // namespace app
