// A part of a page that is not built yet: its name and a line saying it is not available yet,
// in a rounded outline, so the page around it can be laid out and tested already.
#pragma once

#include <string>

#include "engine/core/widget.h"

namespace app {

inline constexpr const char* kSectionNotAvailableYet = "This section is not available yet.";

// `component` is the class name, e.g. "JobResourcePicker"; the title is its words.
ui::Widget PlaceholderSection(ui::Key key, const std::string& component);

}  // namespace app
