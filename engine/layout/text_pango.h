// Text styles as Pango: font descriptions, attribute lists, icon glyphs and one-line widths.
#pragma once

#include <pango/pango.h>

#include <string>
#include <string_view>
#include <utility>

#include "engine/core/geometry.h"
#include "engine/core/text_measure.h"
#include "engine/widgets/text.h"

namespace ui {

// The font of style (family, size in pixels, weight, slant); the caller frees it.
PangoFontDescription* fontFor(const TextStyle& style);
// Adds style's attributes for bytes [start, end) of the text; without look, its font and colour
// are left out.
void addStyleAttributes(PangoAttrList* list, const TextStyle& style, guint start, guint end,
                        bool look = true);
// The attributes of a text primitive: its style, then each span's over its bytes. The caller
// unrefs the list. Without baseLook the style's own font and colour are left out, for a layout
// that has them as its font and is painted in that colour.
PangoAttrList* textAttributes(const RawTextProps& text, bool baseLook = true);
// How a layout of text wraps: at words, and inside a word too long for its line; but by characters
// alone when the text holds a long run without a space (a pasted key or link), since Pango's word
// wrapping shapes the rest of such a run again at each line it breaks, in time growing with the
// square of its length.
PangoWrapMode wrapModeFor(std::string_view text);
// The text and style that draw an icon: its glyph in the icon font, or a plain stand-in symbol
// where that font is not installed.
std::pair<std::string, TextStyle> iconText(const IconData& icon, double size, Color color);

// One-line widths measured by Pango, for the engine's layout decisions.
class PangoTextMeasurer : public TextMeasurer {
 public:
  PangoTextMeasurer();
  ~PangoTextMeasurer() override;
  PangoTextMeasurer(const PangoTextMeasurer&) = delete;
  PangoTextMeasurer& operator=(const PangoTextMeasurer&) = delete;
  double lineWidth(std::string_view text, const TextStyle& style) override;

 private:
  PangoContext* context_;
  PangoLayout* layout_;
};

}  // namespace ui
