// The most plate-like string in the recognised text of a licence-plate photo.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace app {

class LicensePlateOcrService {
 public:
  static LicensePlateOcrService& instance();

  // Upper-case letters and digits only; absent when nothing plate-like was read.
  std::optional<std::string> extractPlate(std::string_view text) const;
  // Every character but ASCII letters and digits removed, upper case; absent when none is left.
  static std::optional<std::string> normalizePlate(std::string_view text);
};

}  // namespace app
