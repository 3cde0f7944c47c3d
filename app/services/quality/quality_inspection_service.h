// Quality inspections: raised pending on received parts and on builds, and the reason a build
// may not move forward while any of them is failed or unfinished.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/services/jobs/job_id_resolver.h"
#include "base/future.h"
#include "base/json.h"
#include "platform/supabase/rows.h"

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

  // The organization's inspections with their part (`parts`: description, part_number,
  // mfg_part_number), newest first; only the build's when one is given. Empty without an
  // organization; backend errors reach the caller.
  base::Future<std::vector<base::Json>> listInspections(
      std::optional<std::int64_t> buildOrderId = std::nullopt);

  // The new inspection's id; none, and nothing written, without a current organization.
  // Backend errors reach the caller.
  base::Future<std::optional<std::int64_t>> createInspection(std::string inspectionType,
                                                             std::optional<std::string> notes,
                                                             NewInspection links = {});

  // One pending "receiving" inspection per item of the quality BOM record that asks for one, in
  // item order; each is skipped without a current organization. A failed insert stops there.
  base::Future<void> createFromQualityBom(std::int64_t bomRecordId);

  // A result ("passed", "failed" or "conditional") of the organization's inspection, by the
  // signed-in user. The backend refuses members without edit rights on inventory work; an
  // inspection it does not show (another organization's, or none) fails with kNotFound.
  base::Future<void> recordResult(std::int64_t inspectionId, std::string status);
  // Passes a failed or conditional inspection once corrected; fails with kBlankCorrection, and
  // writes nothing, when the notes are blank.
  base::Future<void> markCorrectedPassed(std::int64_t inspectionId, std::string notes);
  static constexpr const char* kBlankCorrection =
      "Add what was corrected before marking this passed.";
  static constexpr const char* kNotFound = "Inspection not found.";

  // The photo folder an inspection's pictures are filed under: its build's customer and order
  // number when it has a build that can be read, else a folder of its own under "Quality".
  base::Future<JobPhotoFolderInfo> folderInfoFor(base::Json row);

  // The text that holds the build back while any of its inspections is failed or pending (a
  // missing status counts as pending); none when all have passed or there are none.
  base::Future<std::optional<std::string>> buildBlockReason(std::int64_t buildOrderId);
  static std::optional<std::string> blockReasonFor(int failed, int pending);
};

}  // namespace app
