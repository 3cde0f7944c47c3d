// One assembly BOM as a CSV file of three sections (header fields, components, operations), for
// people and spreadsheets; the app never reads it back.
#pragma once

#include <string>
#include <vector>

#include "app/services/sharing/desktop_share.h"
#include "app/models/assembly_bom.h"
#include "base/future.h"
#include "base/time.h"

namespace app {

class BomExportService {
 public:
  static BomExportService& instance();

  // The whole text, every line ended by a line feed; lines and operations in the order given.
  static std::string buildCsv(const AssemblyBom& bom, const std::vector<BomLine>& lines,
                              const std::vector<BomOperation>& operations);

  // "bom_" + the assembly number (else the name) cleaned and lower-cased + "_rev" + the revision
  // cleaned + "_" + yyyyMMdd_HHmm of localTime + ".csv". Cleaning makes each run of characters
  // other than ASCII letters, digits, "_" and "-" one "_", so no name leaves its folder.
  static std::string fileName(const AssemblyBom& bom, const base::DateTime& localTime);

  // Writes the file in the private temporary folder, hands it to share (the save dialog and the
  // mail composer when none is given) with the subject "BOM <name> Rev <revision>", and removes
  // it once sharing has ended, whatever the outcome. Fails when it cannot be written or shared.
  base::Future<void> shareBomCsv(AssemblyBom bom, std::vector<BomLine> lines,
                                 std::vector<BomOperation> operations, ShareFile share = {});

 private:
  BomExportService() = default;
};

}  // namespace app
