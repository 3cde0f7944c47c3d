// The QR payload of part and location labels: "BTR:P:<id>" or "BTR:L:<id>".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace app {

enum class MaterialLabelKind { part, location };

struct MaterialLabelCode {
  MaterialLabelKind kind = MaterialLabelKind::part;
  std::int64_t id = 0;  // 1 or more once parsed

  // Upper case, no check on the id.
  static std::string partPayload(std::int64_t partId);
  static std::string locationPayload(std::int64_t locationId);
  // Any case, outer white space (Unicode, the byte-order mark too) ignored; null for anything
  // that is not exactly one payload with an id from 1 to the largest signed 64-bit value.
  static std::optional<MaterialLabelCode> parse(std::string_view text);

  bool operator==(const MaterialLabelCode&) const = default;
};

}  // namespace app
