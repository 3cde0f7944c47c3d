// Quality inspections: raised pending on received parts and on builds, and the reason a build
// may not move forward while any of them is failed or unfinished.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/future.h"
#include "base/json.h"

namespace app {

struct NewInspection {
  std::optional<std::int64_t> partId;
  std::optional<std::int64_t> buildOrderId;
  std::optional<std::int64_t> bomLineId;
  std::optional<std::int64_t> bomRecordId;
  std::optional<std::int64_t> bomRecordItemId;
  double quantityInspected = 1;
};

class QualityInspectionService {
 public:
  static QualityInspectionService& instance();

  // The pending `quality_inspections` row, without its organization; shared with the build
  // release, which writes its inspections in its own transaction.
  static base::Json inspectionRow(const std::string& inspectionType, const std::string& notes,
                                  const NewInspection& links);

  // The new inspection's id; none, and nothing written, without a current organization.
  // Backend errors reach the caller.
  base::Future<std::optional<std::int64_t>> createInspection(std::string inspectionType,
                                                             std::string notes,
                                                             NewInspection links = {});

  // One pending "receiving" inspection per item of the quality BOM record that asks for one, in
  // item order; each is skipped without a current organization. A failed insert stops there.
  base::Future<void> createFromQualityBom(std::int64_t bomRecordId);

  // The text that holds the build back while any of its inspections is failed or pending (a
  // missing status counts as pending); none when all have passed or there are none.
  base::Future<std::optional<std::string>> buildBlockReason(std::int64_t buildOrderId);
  static std::optional<std::string> blockReasonFor(int failed, int pending);
};

}  // namespace app
