/*
 * Implements a GtkBin that shifts its child during allocation and scales it during drawing.
 * ui_transform_box_set stores the values and queues only the work that a change needs; the two
 * overridden widget methods read them later.
 */
#include "engine/render_gtk/transform_box.h"

#include <cmath>

struct _UiTransformBox {
  GtkBin parent_instance;
  double dx, dy, fraction_x, fraction_y, scale;
};

G_DEFINE_TYPE(UiTransformBox, ui_transform_box, GTK_TYPE_BIN)

namespace {

void transformBoxSizeAllocate(GtkWidget* w, GtkAllocation* a) {
  gtk_widget_set_allocation(w, a);
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(w));
  if (!child || !gtk_widget_get_visible(child)) return;
  auto* self = UI_TRANSFORM_BOX(w);
  // The child keeps the box's full size and only its origin moves: dx 10 and fraction_x 0.5 in a
  // box 200 wide shift it by 110 pixels.
  GtkAllocation c = *a;
  c.x += int(std::lround(self->dx + self->fraction_x * a->width));
  c.y += int(std::lround(self->dy + self->fraction_y * a->height));
  gtk_widget_size_allocate(child, &c);
  // Draw the moved child even where it leaves the box.
  GtkAllocation clip;
  // The child's clip is known only after its allocation, so this must follow it.
  gtk_widget_get_clip(child, &clip);
  gdk_rectangle_union(&clip, a, &clip);
  gtk_widget_set_clip(w, &clip);
}

gboolean transformBoxDraw(GtkWidget* w, cairo_t* cr) {
  auto* self = UI_TRANSFORM_BOX(w);
  // Nothing is drawn at zero, where cairo's matrix could not be inverted.
  if (self->scale <= 0) return FALSE;
  cairo_save(cr);
  if (self->scale != 1) {
    double cx = gtk_widget_get_allocated_width(w) / 2.0;
    double cy = gtk_widget_get_allocated_height(w) / 2.0;
    // Moves the centre to the origin, scales, and moves back: at scale 0.5 a width of 200 is drawn
    // from 50 to 150. The allocation stays unscaled.
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, self->scale, self->scale);
    cairo_translate(cr, -cx, -cy);
  }
  gboolean done = GTK_WIDGET_CLASS(ui_transform_box_parent_class)->draw(w, cr);
  cairo_restore(cr);
  return done;
}

}  // namespace

static void ui_transform_box_class_init(UiTransformBoxClass* klass) {
  GTK_WIDGET_CLASS(klass)->size_allocate = transformBoxSizeAllocate;
  GTK_WIDGET_CLASS(klass)->draw = transformBoxDraw;
}

static void ui_transform_box_init(UiTransformBox* self) {
  // GObject zeroes the other fields, which means no shift, but a zero scale would hide the child.
  self->scale = 1;
  gtk_widget_set_has_window(GTK_WIDGET(self), FALSE);
}

GtkWidget* ui_transform_box_new(void) {
  return GTK_WIDGET(g_object_new(UI_TYPE_TRANSFORM_BOX, nullptr));
}

void ui_transform_box_set(UiTransformBox* box, double dx, double dy, double fraction_x,
                          double fraction_y, double scale) {
  // Compared before the fields are overwritten, so repeating the same values queues nothing.
  bool moved = box->dx != dx || box->dy != dy || box->fraction_x != fraction_x ||
               box->fraction_y != fraction_y;
  bool scaled = box->scale != scale;
  box->dx = dx;
  box->dy = dy;
  box->fraction_x = fraction_x;
  box->fraction_y = fraction_y;
  box->scale = scale;
  // Allocates again without a new size request, so the siblings keep their places.
  if (moved) gtk_widget_queue_allocate(GTK_WIDGET(box));
  if (scaled) gtk_widget_queue_draw(GTK_WIDGET(box));
}
