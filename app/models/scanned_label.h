// One photo's reading (its first barcode and its text), and the readings of several merged.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace app {

struct ScannedLabel {
  std::optional<std::string> barcode;
  std::optional<std::string> text;  // lines separated by "\n"
  int pages = 1;                    // photos read; 0 for an empty merge

  // The text's lines trimmed, empty ones dropped.
  std::vector<std::string> lines() const;
  bool hasBarcode() const;
  bool hasText() const;
  bool isEmpty() const { return !hasBarcode() && !hasText(); }
  // The first four lines joined with " · ".
  std::string preview() const;

  // The non-empty readings in order: the first barcode of a photo that is no receipt, every line
  // once (the first form of a line wins, case ignored).
  static ScannedLabel merge(const std::vector<ScannedLabel>& labels);

  bool operator==(const ScannedLabel&) const = default;
};

}  // namespace app
