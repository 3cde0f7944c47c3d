/*
 * Turns one queried row of a job's parts into a JobMaterialLine.
 */
#include "app/services/materials/job_material_line.h"

#include "app/backend/sqlite/sqlite_row.h"

namespace app {

namespace {

std::optional<double> numberOrFail(const GetJobPartsRow& row, const char* column) {
  // An empty result may mean an absent value or unreadable text, and only text throws: a null
  // quantity becomes 1 in fromRow, but "abc" fails instead of passing for 1.
  auto n = row.readDouble(column);
  if (!n && row.data[column].isText())
    throw RowTypeError(std::string(column) + " is no number: " + row.data[column].asText());
  return n;
}

}  // namespace

JobMaterialLine JobMaterialLine::fromRow(const GetJobPartsRow& row) {
  JobMaterialLine line;
  line.jobPartId = row.jobPartId().value_or("");
  line.partId = row.partId().value_or(0);
  line.partNumber = row.partNumber();
  line.description = row.description();
  line.quantity = numberOrFail(row, "quantity").value_or(1);
  line.priceAtTime = numberOrFail(row, "price_at_time").value_or(0);
  line.localRowId = row.id();
  return line;
}

}  // namespace app
