// A tool's proposed identity from a photo of its label or box: the barcode read directly and the
// recognised text lines become a name, brand, model, serial number and code, and a name to
// suggest. Only prefills what the user then confirms.
#pragma once

#include <optional>
#include <string>

namespace app {

struct ToolLabelIdentity {
  // Each null or trimmed and not empty; all null for a tool typed in by hand.
  std::optional<std::string> name, brand, model, serialNumber, barcode;

  // A barcode passed in wins over a code read from the text. Never fails.
  static ToolLabelIdentity parse(const std::optional<std::string>& barcode,
                                 const std::optional<std::string>& text);
  // The trimmed code, else "tool-" and the current milliseconds since the epoch.
  static std::string barcodeOrGenerated(const std::string& code);

  // May be empty.
  std::string suggestedName() const;
  bool hasIdentity() const { return !suggestedName().empty(); }

  bool operator==(const ToolLabelIdentity&) const = default;
};

}  // namespace app
