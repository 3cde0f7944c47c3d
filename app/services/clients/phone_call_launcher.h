// Hands a number to the desktop's phone application through a "tel:" link.
#pragma once

#include <optional>
#include <string>

#include "base/future.h"

namespace app {

class PhoneCallLauncher {
 public:
  static constexpr const char* kNoPhone = "No phone number on file.";
  static constexpr const char* kCouldNotOpen = "Could not open phone app.";

  // Dials without logging the call. None on success, else the sentence to show.
  static base::Future<std::optional<std::string>> dial(std::optional<std::string> phone);

  // Only ASCII digits and "+" are kept; none when nothing is left.
  static std::optional<std::string> _normalizePhone(const std::optional<std::string>& phone);
};

}  // namespace app
