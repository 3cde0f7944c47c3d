#include "engine/render_gtk/native_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/element.h"
#include "engine/render_gtk/limit_box.h"
#include "engine/render_gtk/renderer.h"

namespace ui::render_gtk {
namespace {

std::string sideRule(const char* which, const std::optional<BorderSide>& s) {
  if (!s) return {};
  return std::string("border-") + which + ": " + px(s->width) + " solid " + rgba(s->color) + ";";
}

// Sizes beyond this are "as large as the parent allows".
bool unbounded(double v) {
  return v >= 1e6;
}

// Less than this apart, a native view and its controller are at the same offset.
bool sameOffset(const ScrollController& c, GtkAdjustment* adj) {
  return std::abs(c.offset() - gtk_adjustment_get_value(adj)) <= 0.5;
}

}  // namespace

std::string rgba(Color c) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "rgba(%d,%d,%d,%.3f)", c.red(), c.green(), c.blue(), c.opacity());
  return buf;
}

std::string px(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%gpx", std::round(v * 10) / 10);
  return buf;
}

std::string radiusRule(const BorderRadius& r) {
  if (r == BorderRadius{}) return {};
  return "border-radius: " + px(r.topLeft) + " " + px(r.topRight) + " " + px(r.bottomRight) + " " +
         px(r.bottomLeft) + ";";
}

std::string decorationRule(const std::optional<Color>& color, const BoxDecoration* d) {
  std::string body;
  std::optional<Color> fill = color;
  if (d && d->color) fill = d->color;
  if (fill) body += "background-color: " + rgba(*fill) + ";";
  if (!d) return body;
  if (d->shape == BoxShape::circle)
    body += "border-radius: 9999px;";
  else if (d->borderRadius)
    body += radiusRule(*d->borderRadius);
  if (d->border) {
    body += sideRule("top", d->border->top) + sideRule("right", d->border->right) +
            sideRule("bottom", d->border->bottom) + sideRule("left", d->border->left);
  }
  if (!d->boxShadow.empty()) {
    body += "box-shadow:";
    for (std::size_t i = 0; i < d->boxShadow.size(); ++i) {
      const auto& s = d->boxShadow[i];
      body += (i ? ", " : " ") + px(s.offset.dx) + " " + px(s.offset.dy) + " " + px(s.blurRadius) +
              " " + px(s.spreadRadius) + " " + rgba(s.color);
    }
    body += ";";
  }
  return body;
}

GtkAlign alignFor(double a) {
  if (a < -0.5) return GTK_ALIGN_START;
  if (a > 0.5) return GTK_ALIGN_END;
  return GTK_ALIGN_CENTER;
}

GtkAlign crossAlign(CrossAxisAlignment c) {
  switch (c) {
    case CrossAxisAlignment::start:
    case CrossAxisAlignment::baseline:
      return GTK_ALIGN_START;
    case CrossAxisAlignment::end:
      return GTK_ALIGN_END;
    case CrossAxisAlignment::center:
      return GTK_ALIGN_CENTER;
    case CrossAxisAlignment::stretch:
      return GTK_ALIGN_FILL;
  }
  return GTK_ALIGN_FILL;
}

void setMargins(GtkWidget* w, const EdgeInsets& e) {
  gtk_widget_set_margin_start(w, int(std::lround(e.left)));
  gtk_widget_set_margin_top(w, int(std::lround(e.top)));
  gtk_widget_set_margin_end(w, int(std::lround(e.right)));
  gtk_widget_set_margin_bottom(w, int(std::lround(e.bottom)));
}

void setSize(GtkWidget* w, std::optional<double> width, std::optional<double> height) {
  int rw = width && !unbounded(*width) ? int(std::lround(*width)) : -1;
  int rh = height && !unbounded(*height) ? int(std::lround(*height)) : -1;
  gtk_widget_set_size_request(w, rw, rh);
  if (width && unbounded(*width)) gtk_widget_set_hexpand(w, TRUE);
  if (height && unbounded(*height)) gtk_widget_set_vexpand(w, TRUE);
}

void setConstraints(GtkWidget* limitBox, const BoxConstraints& c) {
  auto limit = [](double v) { return unbounded(v) ? -1 : int(std::lround(v)); };
  gtk_widget_set_size_request(limitBox, c.minWidth > 0 ? int(std::lround(c.minWidth)) : -1,
                              c.minHeight > 0 ? int(std::lround(c.minHeight)) : -1);
  ui_limit_box_set_limits(UI_LIMIT_BOX(limitBox), limit(c.maxWidth), limit(c.maxHeight));
}

GtkWidget* focusTargetOf(GtkWidget* outer) {
  auto* target = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(outer), kFocusTarget));
  return target ? target : outer;
}

GtkWidget* newBox(GtkOrientation o) {
  GtkWidget* b = gtk_box_new(o, 0);
  gtk_widget_show(b);
  return b;
}

void detach(GtkWidget* w) {
  if (GtkWidget* old = gtk_widget_get_parent(w)) gtk_container_remove(GTK_CONTAINER(old), w);
}

void setClass(GtkWidget* w, std::string& current, const std::string& next) {
  if (current == next) return;
  GtkStyleContext* sc = gtk_widget_get_style_context(w);
  if (!current.empty()) gtk_style_context_remove_class(sc, current.c_str());
  if (!next.empty()) gtk_style_context_add_class(sc, next.c_str());
  current = next;
}

Hook* hook(Renderer* r, std::uint64_t id, int index) {
  return new Hook{r, id, index};
}
void freeHook(gpointer data, GClosure*) {
  delete static_cast<Hook*>(data);
}

RenderElement* elementOf(const Hook* h) {
  return h->renderer->binding().buildOwner().renderById(h->id);
}

void dispatchTap(const Hook* h, int buttons) {
  RenderElement* e = elementOf(h);
  if (!e) return;
  auto path = hitPathFrom(e);
  auto& router = h->renderer->binding().pointerRouter();
  router.dispatch({.type = PointerEventType::down, .buttons = buttons}, path);
  router.dispatch({.type = PointerEventType::up, .buttons = 0}, path);
}

void followAdjustment(ScrollController& c, GtkAdjustment* adj) {
  double page = gtk_adjustment_get_page_size(adj);
  c.applyDimensions(
      std::max(0.0, gtk_adjustment_get_upper(adj) - page - gtk_adjustment_get_lower(adj)), page);
  if (!sameOffset(c, adj)) c.jumpTo(gtk_adjustment_get_value(adj));
}

void moveAdjustment(GtkAdjustment* adj, const ScrollController& c) {
  if (!sameOffset(c, adj)) gtk_adjustment_set_value(adj, c.offset());
}

}  // namespace ui::render_gtk
