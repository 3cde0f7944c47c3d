/*
 * Gives the width of one line of text, either estimated from its code point count or asked of the
 * measurer that the binding holds.
 */
#include "engine/core/text_measure.h"

#include "engine/core/binding.h"

namespace ui {

double HeadlessTextMeasurer::lineWidth(std::string_view text, const TextStyle& style) {
  double size = style.fontSize.value_or(14);
  double spacing = style.letterSpacing.value_or(0);
  std::size_t chars = 0;
  for (unsigned char c : text)
    if ((c & 0xc0) != 0x80) ++chars;  // count code points, not bytes
  double w = static_cast<double>(chars) * (size * 0.55 + spacing);
  // Ten code points at size 14 without spacing give 77, or 80.85 from weight 600 up. The factor
  // also widens the letter spacing.
  if (style.fontWeight.value_or(400) >= 600) w *= 1.05;
  return w;
}

double measureTextWidth(std::string_view text, const TextStyle& style) {
  return Binding::instance().textMeasurer().lineWidth(text, style);
}

}  // namespace ui
