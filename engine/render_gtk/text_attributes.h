// Text styles on GTK labels (the Pango side is the layout library's).
#pragma once

#include <gtk/gtk.h>
#include <pango/pango.h>

#include <string_view>

#include "engine/core/geometry.h"
#include "engine/layout/text_pango.h"
#include "engine/widgets/text.h"

namespace ui::render_gtk {

using ui::addStyleAttributes;
using ui::fontFor;
using ui::PangoTextMeasurer;
using ui::textAttributes;

void setTextAttributes(GtkLabel* label, const RawTextProps& p);
void setIconAttributes(GtkLabel* label, const IconProps& p);

}  // namespace ui::render_gtk
