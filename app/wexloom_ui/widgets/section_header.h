// The header of a form section: a small tinted icon box, a bold title in the tint and a secondary
// subtitle.
#pragma once

#include <optional>
#include <string>

#include "engine/core/widget.h"
#include "engine/widgets/text.h"

namespace app {

struct TintedSectionHeaderProps {
  ui::Key key;
  ui::Color colour;
  ui::IconData icon;
  std::string title;
  std::string subtitle;
  // None: the subtitle wraps.
  std::optional<int> subtitleMaxLines;
  double top = 16;
};
ui::Widget TintedSectionHeader(TintedSectionHeaderProps p);

}  // namespace app
