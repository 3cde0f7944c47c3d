// Text styles as Pango: labels get attribute lists, the measurer a font description.
#pragma once

#include <gtk/gtk.h>
#include <pango/pango.h>

#include <string_view>

#include "engine/core/geometry.h"
#include "engine/core/text_measure.h"
#include "engine/widgets/text.h"

namespace ui::render_gtk {

// The font of style (family, size in pixels, weight, slant); the caller frees it.
PangoFontDescription* fontFor(const TextStyle& style);
// Adds style's attributes for bytes [start, end) of the text.
void addStyleAttributes(PangoAttrList* list, const TextStyle& style, guint start, guint end);
void setTextAttributes(GtkLabel* label, const RawTextProps& p);
void setIconAttributes(GtkLabel* label, const IconProps& p);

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

}  // namespace ui::render_gtk
