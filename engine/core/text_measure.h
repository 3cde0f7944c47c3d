// One-line text width. The headless measurer estimates from the font size; the GTK renderer
// installs one backed by Pango.
#pragma once

#include <string_view>

#include "engine/core/geometry.h"

namespace ui {

class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  // Width in logical pixels of text laid out on one line, left to right, in style.
  virtual double lineWidth(std::string_view text, const TextStyle& style) = 0;
};

// Every character 0.55 of the font size (14 when unset) plus letter spacing; bold adds 5 %.
class HeadlessTextMeasurer : public TextMeasurer {
 public:
  double lineWidth(std::string_view text, const TextStyle& style) override;
};

// The width with the binding's measurer.
double measureTextWidth(std::string_view text, const TextStyle& style);

}  // namespace ui
