/*
 * Turns parsed CSV rows into catalog parts, one row at a time, and tallies the outcome. importRows
 * hands the rows to createParts, which picks each field by its header aliases, calls the catalog's
 * createPart and books the answer as imported, skipped or failed. The finished tally then goes
 * through recordImport before it reaches the caller.
 */
#include "app/services/import/parts_csv_import_service.h"

#include <exception>
#include <optional>
#include <utility>

#include "app/services/foundation/table_changes.h"
#include "app/services/parts/part_catalog_service.h"
#include "app/utils/safe_numbers.h"

namespace app {

namespace {

std::optional<double> numberOf(const std::optional<std::string>& text) {
  return text ? parseTypedNumber(*text) : std::nullopt;
}

// Each part made raises its notice; the open catalog reads them once, when the last is made.
base::Future<PartsImportResult> createParts(std::vector<CsvRow> rows) {
  // Held in the coroutine's frame until the last row is done; declared inside the loop it would
  // end after each part.
  const TableChanges::Batch oneChange;
  PartsImportResult result;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const CsvRow& row = rows[i];
    // Fresh for each row, so one row's exception is not booked again for the next.
    std::exception_ptr failure;
    try {
      const auto field = [&](const std::vector<std::string_view>& aliases) {
        return CsvParseUtils::field(row, aliases);
      };
      auto mfgPartNumber =
          field({"mfg_part_number", "manufacturer_part_number", "vendor_part_number"});
      auto partNumber = field({"part_number", "sku", "item"});
      auto manufacturer = field({"manufacturer", "brand", "vendor"});
      auto description = field({"description", "name", "item_description"});
      // A description alone is enough to make a part, while a row with just a brand and a price is
      // skipped.
      if (!partNumber && !mfgPartNumber && !description) {
        ++result.skipped;
        result.messages.push_back(importRowLabel(i) + "missing part identifier.");
        continue;
      }
      // A row without a readable quantity starts at 0, but cost and price stay unset, so an
      // unknown price is not stored as zero.
      PartCatalogInput input{
          .partNumber = std::move(partNumber),
          .mfgPartNumber = std::move(mfgPartNumber),
          .userDescription = std::move(description),
          .barcode = field({"barcode", "upc", "ean"}),
          .websiteUrl = field({"website_url", "url", "web_link"}),
          .partType = field({"part_type", "category", "type"}),
          .brand = manufacturer,
          .manufacturer = manufacturer,
          .quantity = numberOf(field({"quantity", "qty", "on_hand"})).value_or(0),
          .cost = numberOf(field({"cost", "unit_cost"})),
          .price = numberOf(field({"price", "sell_price"})),
          .sourcing = "buy",
          .forceDespiteDuplicates = false,
      };
      const PartCatalogResult made = co_await PartCatalogService::instance().createPart(input);
      // An empty partId means nothing was made; of several duplicates the message names the first.
      if (!made.partId.empty()) {
        ++result.imported;
      } else {
        ++result.skipped;
        if (!made.duplicates.empty())
          result.messages.push_back(importRowLabel(i) + "duplicate " +
                                    made.duplicates.front().matchedOn + ".");
      }
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) result.addFailure(i, failure);
  }
  co_return result;
}

}  // namespace

PartsCsvImportService& PartsCsvImportService::instance() {
  static PartsCsvImportService service;
  return service;
}

base::Future<PartsImportResult> PartsCsvImportService::importRows(std::vector<CsvRow> rows) {
  co_return co_await recordImport("parts_csv_imported", co_await createParts(std::move(rows)));
}

}  // namespace app
