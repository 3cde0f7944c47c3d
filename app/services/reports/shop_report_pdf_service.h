// A shop report builder result as a landscape Letter PDF: each page headed with the template's
// title, the time and the row count, then every row in one bordered table.
#pragma once

#include "app/services/reports/shop_report_builder_service.h"
#include "base/time.h"
#include "platform/pdf/pdf.h"

namespace app {

class ShopReportPdfService {
 public:
  static ShopReportPdfService& instance();

  // Set in the app's Nunito, or the built-in face alone when Nunito is not installed.
  pdf::Bytes buildPdf(const ShopReportResult& result);
  // The same with the given fonts and time stamp (tests and the benchmark).
  static pdf::Document document(const ShopReportResult& result, const base::DateTime& at);
  static pdf::Bytes buildPdf(const ShopReportResult& result, const pdf::FontSet& fonts,
                             const base::DateTime& at);

 private:
  ShopReportPdfService() = default;
};

}  // namespace app
