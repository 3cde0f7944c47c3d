// One CSV file chosen through the desktop's file selector, read whole into memory.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/future.h"

namespace app {

struct PickedCsvFile {
  std::string name;
  std::string bytes;  // empty when the file could not be read
};

// None when the user cancels; a failure of the selector itself is a ui::PlatformException.
base::Future<std::optional<PickedCsvFile>> pickCsvFile(std::vector<std::string> extensions);

// The text of "Could not open the file picker: ": the selector's message, else its code.
std::string pickerFailureText(const std::exception_ptr& failure);

}  // namespace app
