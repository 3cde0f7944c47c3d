// A one-child container that moves its child (pixels and fractions of its size) and scales its
// drawing about the centre: slide and scale transitions without relayout of the siblings.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS

#define UI_TYPE_TRANSFORM_BOX (ui_transform_box_get_type())
G_DECLARE_FINAL_TYPE(UiTransformBox, ui_transform_box, UI, TRANSFORM_BOX, GtkBin)

GtkWidget* ui_transform_box_new(void);
void ui_transform_box_set(UiTransformBox* box, double dx, double dy, double fraction_x,
                          double fraction_y, double scale);

G_END_DECLS
