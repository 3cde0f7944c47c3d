#include "engine/render_gtk/limit_box.h"

#include <algorithm>

struct _UiLimitBox {
  GtkBin parent_instance;
  int max_width;
  int max_height;
  int natural_width;
};

G_DEFINE_TYPE(UiLimitBox, ui_limit_box, GTK_TYPE_BIN)

namespace {

// Never below the child's minimum: GTK must not allocate less than that.
void clamp(int limit, gint* minimum, gint* natural) {
  if (limit < 0) return;
  *natural = std::max(*minimum, std::min(*natural, limit));
}

int limitedWidth(UiLimitBox* self, int width) {
  return self->max_width < 0 ? width : std::min(width, self->max_width);
}

void limitBoxPreferredWidth(GtkWidget* w, gint* minimum, gint* natural) {
  *minimum = *natural = 0;
  if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(w)); child && gtk_widget_get_visible(child))
    gtk_widget_get_preferred_width(child, minimum, natural);
  *natural = std::max(*natural, UI_LIMIT_BOX(w)->natural_width);
  clamp(UI_LIMIT_BOX(w)->max_width, minimum, natural);
}

void limitBoxPreferredHeightForWidth(GtkWidget* w, gint width, gint* minimum, gint* natural) {
  *minimum = *natural = 0;
  if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(w)); child && gtk_widget_get_visible(child))
    gtk_widget_get_preferred_height_for_width(child, limitedWidth(UI_LIMIT_BOX(w), width), minimum,
                                              natural);
  clamp(UI_LIMIT_BOX(w)->max_height, minimum, natural);
}

void limitBoxPreferredHeight(GtkWidget* w, gint* minimum, gint* natural) {
  gint minWidth = 0, natWidth = 0;
  limitBoxPreferredWidth(w, &minWidth, &natWidth);
  limitBoxPreferredHeightForWidth(w, natWidth, minimum, natural);
}

void limitBoxPreferredWidthForHeight(GtkWidget* w, gint, gint* minimum, gint* natural) {
  limitBoxPreferredWidth(w, minimum, natural);
}

void limitBoxSizeAllocate(GtkWidget* w, GtkAllocation* a) {
  gtk_widget_set_allocation(w, a);
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(w));
  if (!child || !gtk_widget_get_visible(child)) return;
  auto* self = UI_LIMIT_BOX(w);
  gint minWidth = 0, natWidth = 0, minHeight = 0, natHeight = 0;
  gtk_widget_get_preferred_width(child, &minWidth, &natWidth);
  GtkAllocation c = *a;
  c.width = std::max(minWidth, limitedWidth(self, a->width));
  gtk_widget_get_preferred_height_for_width(child, c.width, &minHeight, &natHeight);
  if (self->max_height >= 0) c.height = std::max(minHeight, std::min(a->height, self->max_height));
  gtk_widget_size_allocate(child, &c);
}

// A container's decoration (its CSS class) under its child: GtkBin draws none of its own.
gboolean limitBoxDraw(GtkWidget* w, cairo_t* cr) {
  GtkStyleContext* style = gtk_widget_get_style_context(w);
  int width = gtk_widget_get_allocated_width(w), height = gtk_widget_get_allocated_height(w);
  gtk_render_background(style, cr, 0, 0, width, height);
  gtk_render_frame(style, cr, 0, 0, width, height);
  return GTK_WIDGET_CLASS(ui_limit_box_parent_class)->draw(w, cr);
}

}  // namespace

static void ui_limit_box_class_init(UiLimitBoxClass* klass) {
  GtkWidgetClass* widget = GTK_WIDGET_CLASS(klass);
  widget->get_preferred_width = limitBoxPreferredWidth;
  widget->get_preferred_height = limitBoxPreferredHeight;
  widget->get_preferred_height_for_width = limitBoxPreferredHeightForWidth;
  widget->get_preferred_width_for_height = limitBoxPreferredWidthForHeight;
  widget->size_allocate = limitBoxSizeAllocate;
  widget->draw = limitBoxDraw;
}

static void ui_limit_box_init(UiLimitBox* self) {
  self->max_width = -1;
  self->max_height = -1;
  self->natural_width = -1;
  gtk_widget_set_has_window(GTK_WIDGET(self), FALSE);
}

GtkWidget* ui_limit_box_new(void) {
  return GTK_WIDGET(g_object_new(UI_TYPE_LIMIT_BOX, nullptr));
}

void ui_limit_box_set_limits(UiLimitBox* box, int max_width, int max_height) {
  if (box->max_width == max_width && box->max_height == max_height) return;
  box->max_width = max_width;
  box->max_height = max_height;
  gtk_widget_queue_resize(GTK_WIDGET(box));
}

void ui_limit_box_set_natural_width(UiLimitBox* box, int natural_width) {
  if (box->natural_width == natural_width) return;
  box->natural_width = natural_width;
  gtk_widget_queue_resize(GTK_WIDGET(box));
}
