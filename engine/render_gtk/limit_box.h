// A one-child container with a maximum size, a layout rule GTK's boxes lack.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS

#define UI_TYPE_LIMIT_BOX (ui_limit_box_get_type())
G_DECLARE_FINAL_TYPE(UiLimitBox, ui_limit_box, UI, LIMIT_BOX, GtkBin)

GtkWidget* ui_limit_box_new(void);
// Largest width and height in pixels; a negative value means no limit.
void ui_limit_box_set_limits(UiLimitBox* box, int max_width, int max_height);
// A natural width of at least this, within the maximum (negative: the child's own), so that a box
// centred in its parent is this wide while there is room and narrower where there is not.
void ui_limit_box_set_natural_width(UiLimitBox* box, int natural_width);

G_END_DECLS
