// Bin tabs and drop-off labels as PDF sheets of 252 × 126 pt tabs, ten to a Letter page, each with
// the material label code as a QR and, on bin tabs, the maker's barcode as Code 128.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/future.h"
#include "platform/pdf/pdf.h"

namespace app {

struct MaterialLabelOptions {
  bool includeQr = true;
  bool includeManufacturerBarcode = true;  // bin tabs only
};
inline constexpr MaterialLabelOptions kDefaultMaterialLabelOptions{};

struct MaterialBinLabel {
  std::int64_t partId = 0;
  std::optional<std::string> partNumber, description, barcode, mfgPartNumber;

  std::string qrPayload() const;
  // What the maker's barcode encodes: the barcode, else the maker's part number, each trimmed;
  // none when both are blank.
  std::optional<std::string> fallbackScan() const;
};

struct MaterialLocationLabel {
  std::int64_t id = 0;
  std::string name;
  std::optional<std::string> locationType;
  std::optional<double> quantity;  // just landed there
  std::optional<std::string> partLabel;

  std::string qrPayload() const;
};

class MaterialLabelService {
 public:
  static MaterialLabelService& instance();

  // Up to 400 labels for the current organization's parts among the ids (inactive ones too), in
  // the backend's order; ids with no such part give none.
  base::Future<std::vector<MaterialBinLabel>> labelsForParts(std::vector<std::int64_t> partIds);

  // The sheet in the print dialog, done when the dialog closes, printed or not; no labels, no
  // dialog. Failures of the sheet or the dialog reach the caller.
  base::Future<void> printBinLabels(std::vector<MaterialBinLabel> labels,
                                    MaterialLabelOptions options);
  base::Future<void> printLocationLabels(
      std::vector<MaterialLocationLabel> labels,
      MaterialLabelOptions options = kDefaultMaterialLabelOptions);

  base::Future<pdf::Bytes> buildBinLabelPdf(std::vector<MaterialBinLabel> labels,
                                            MaterialLabelOptions options);
  base::Future<pdf::Bytes> buildLocationLabelPdf(std::vector<MaterialLocationLabel> labels,
                                                 MaterialLabelOptions options);

  // The sheets' documents, for callers that render them themselves (the bench).
  static pdf::Document binLabelDocument(const std::vector<MaterialBinLabel>& labels,
                                        MaterialLabelOptions options);
  static pdf::Document locationLabelDocument(const std::vector<MaterialLocationLabel>& labels,
                                             MaterialLabelOptions options);

  static pdf::Block _binTab(const MaterialBinLabel& label, MaterialLabelOptions options);
  static pdf::Block _locationTab(const MaterialLocationLabel& label, MaterialLabelOptions options);

  // The second line of the bin sheet's heading for the options.
  static std::string binSheetNote(MaterialLabelOptions options);
  // "3" for 3.0, "2.5" for 2.5: whole numbers without a fraction, others in their shortest form.
  static std::string quantityText(double quantity);

 private:
  MaterialLabelService() = default;
};

}  // namespace app
