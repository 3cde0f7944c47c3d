// The report builder's two exports: the result as a CSV file and as a PDF, each named
// "shop_report_" + the template's name + the local time ("shop_report_soMargin_20240305_1407").
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/services/reports/shop_report_builder_service.h"
#include "base/future.h"
#include "base/time.h"
#include "platform/pdf/pdf.h"

namespace app {

struct ShopReportExport {
  // "shop_report_" + the template's name.
  static std::string fileStem(const ShopReportResult& result);
  // The PDF's name: the stem, "_", "yyyyMMdd_HHmm" of the local time and ".pdf".
  static std::string pdfFileName(const ShopReportResult& result, const base::DateTime& at);
  // "Baltrune " + the template's title.
  static std::string subject(const ShopReportResult& result);

  // The CSV through the fixed reports' sharing (the private temporary folder, "text/csv").
  // Failures reach the caller.
  static base::Future<void> shareBuilderResult(const ShopReportResult& result);
  // The PDF handed to the mail composer or the save dialog; nothing on success, else the
  // failure's text.
  static base::Future<std::optional<std::string>> shareBuilderPdf(const ShopReportResult& result);
};

}  // namespace app
