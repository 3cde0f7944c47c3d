// Primitives that show content of their own: text, icons, images, custom paint, dividers and
// progress indicators.
#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/layout/cairo_canvas.h"
#include "engine/render_gtk/kinds/kinds.h"
#include "engine/render_gtk/native_helpers.h"
#include "engine/render_gtk/text_attributes.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/material.h"
#include "engine/widgets/text.h"

namespace ui::render_gtk {
namespace {

// The centre of image, cut to at most width x height (what a fit that overflows the box shows).
GdkPixbuf* cropToBox(GdkPixbuf* image, int width, int height) {
  // Takes over the caller's reference: an image that already fits is handed back as it is,
  // otherwise it is released and a new one returned.
  int w = gdk_pixbuf_get_width(image), h = gdk_pixbuf_get_height(image);
  if (w <= width && h <= height) return image;
  int cw = std::min(w, width), ch = std::min(h, height);
  // A 200 x 100 image in a 100 x 100 box gives the part starting at x = 50, y = 0. That part
  // shares the whole image's pixels, so it is copied to let the large image be freed.
  GdkPixbuf* part = gdk_pixbuf_new_subpixbuf(image, (w - cw) / 2, (h - ch) / 2, cw, ch);
  GdkPixbuf* cut = gdk_pixbuf_copy(part);
  g_object_unref(part);
  g_object_unref(image);
  return cut;
}

// Decoded image bytes scaled for the box the primitive asks for and cut to it; null when they
// do not decode.
GdkPixbuf* pixbufFor(const ImageProps& p) {
  if (!p.loadedBytes || p.loadedBytes->empty()) return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  bool ok = gdk_pixbuf_loader_write(loader, p.loadedBytes->data(), p.loadedBytes->size(), nullptr);
  // The close stands before ok so that it runs even after a failed write: a loader has to be
  // closed before its last reference goes. Closing also reports data that ended too early.
  ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
  GdkPixbuf* image = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  // The loader owns the pixbuf it returns, so a reference is taken before the loader is released.
  if (image) g_object_ref(image);
  g_object_unref(loader);
  if (!image || (!p.width && !p.height)) return image;
  double w = gdk_pixbuf_get_width(image), h = gdk_pixbuf_get_height(image);
  // A side that is not given follows from the other by the image's own proportions: a 200 x 100
  // image with only a width of 100 gets a box of 100 x 50.
  double boxW = p.width.value_or(w * p.height.value_or(h) / h);
  double boxH = p.height.value_or(h * p.width.value_or(w) / w);
  if (p.fit != BoxFit::none) {
    // For a 200 x 100 image in a 100 x 100 box, sx is 0.5 and sy is 1. Contain takes 0.5 for both
    // and gives 100 x 50; cover takes 1 and leaves 200 x 100 for cropToBox to cut. A fit that none
    // of these lines names keeps both factors and stretches the image.
    double sx = boxW / w, sy = boxH / h;
    if (p.fit == BoxFit::contain || p.fit == BoxFit::scaleDown) sx = sy = std::min(sx, sy);
    if (p.fit == BoxFit::scaleDown) sx = sy = std::min(sx, 1.0);
    if (p.fit == BoxFit::cover) sx = sy = std::max(sx, sy);
    if (p.fit == BoxFit::fitWidth) sy = sx;
    if (p.fit == BoxFit::fitHeight) sx = sy;
    GdkPixbuf* scaled =
        gdk_pixbuf_scale_simple(image, std::max(1, int(std::lround(w * sx))),
                                std::max(1, int(std::lround(h * sy))), GDK_INTERP_BILINEAR);
    g_object_unref(image);
    image = scaled;
  }
  return cropToBox(image, std::max(1, int(std::lround(boxW))), std::max(1, int(std::lround(boxH))));
}

// The element is looked up through the hook at each draw, so the painter used is the one its
// current properties hold. Without an element or a painter nothing is drawn, and FALSE lets GTK go
// on with its own drawing.
gboolean onPaint(GtkWidget* area, cairo_t* cr, gpointer data) {
  auto* h = static_cast<Hook*>(data);
  RenderElement* e = elementOf(h);
  auto* p = e ? e->propsAs<CustomPaintProps>() : nullptr;
  if (!p || !p->painter) return FALSE;
  CairoCanvas canvas(cr);
  p->painter->paint(canvas, {double(gtk_widget_get_allocated_width(area)),
                             double(gtk_widget_get_allocated_height(area))});
  return FALSE;
}

// An indeterminate bar's step, a few times a second.
gboolean onPulse(GtkWidget* bar, GdkFrameClock* clock, gpointer data) {
  auto* last = static_cast<gint64*>(data);
  // Frame times are in microseconds, so steps are at least 80 ms apart; at 60 frames a second that
  // is every fifth frame. The count starts from 0, which makes the first frame step at once.
  gint64 now = gdk_frame_clock_get_frame_time(clock);
  if (now - *last >= 80000) {
    *last = now;
    gtk_progress_bar_pulse(GTK_PROGRESS_BAR(bar));
  }
  return G_SOURCE_CONTINUE;
}

// Serves both text and icons. The label starts empty, and the update that belongs to the kind
// fills it.
void createLabel(KindContext&, NativeNode& n, RenderElement*) {
  n.outer = gtk_label_new("");
}

void updateText(KindContext&, NativeNode& n, RenderElement*, const RawTextProps& p) {
  setTextAttributes(GTK_LABEL(n.outer), p);
}

void updateIcon(KindContext&, NativeNode& n, RenderElement*, const IconProps& p) {
  setIconAttributes(GTK_LABEL(n.outer), p);
}

void createImage(KindContext&, NativeNode& n, RenderElement*) {
  n.outer = gtk_image_new();
}

void updateImage(KindContext&, NativeNode& n, RenderElement*, const ImageProps& p) {
  GdkPixbuf* image = pixbufFor(p);
  // A null image clears the widget, so bytes that do not decode leave no old picture behind. The
  // size is still requested below, which keeps the image's place in the layout.
  gtk_image_set_from_pixbuf(GTK_IMAGE(n.outer), image);
  if (image) g_object_unref(image);
  setSize(n.outer, p.width, p.height);
}

void createCustomPaint(KindContext& cx, NativeNode& n, RenderElement* e) {
  // The painting under the child, both the size of the primitive.
  n.outer = n.host = gtk_overlay_new();
  n.canvas = gtk_drawing_area_new();
  gtk_widget_show(n.canvas);
  // The overlay's plain child is its bottom layer, so the canvas goes in this way and the
  // primitive's children are added as overlays above it.
  gtk_container_add(GTK_CONTAINER(n.outer), n.canvas);
  n.handlers.push_back(connectHook(n.canvas, "draw", onPaint, hook(cx.renderer(), e->id())));
}

void updateCustomPaint(KindContext&, NativeNode& n, RenderElement*, const CustomPaintProps& p) {
  // A side that is zero or negative is passed on as not given. The redraw is queued even when the
  // size stays the same, since the painter may have changed.
  setSize(n.canvas, p.size.width > 0 ? std::optional<double>(p.size.width) : std::nullopt,
          p.size.height > 0 ? std::optional<double>(p.size.height) : std::nullopt);
  gtk_widget_queue_draw(n.canvas);
}

// The children are layers over the canvas.
void placeOverCanvas(GtkWidget* host, const std::vector<GtkWidget*>& want) {
  for (std::size_t i = 0; i < want.size(); ++i)
    if (gtk_widget_get_parent(want[i]) != host) {
      // A GTK widget can have only one parent, so one that sits elsewhere is taken out before it
      // is added. Those already in this overlay are left alone.
      detach(want[i]);
      gtk_overlay_add_overlay(GTK_OVERLAY(host), want[i]);
    }
}

void createDivider(KindContext&, NativeNode& n, RenderElement*) {
  n.outer = gtk_separator_new(GTK_ORIENTATION_HORIZONTAL);
}

void updateDivider(KindContext& cx, NativeNode& n, RenderElement*, const DividerProps& p) {
  std::string body = "min-height: " + px(p.thickness) + ";";
  if (p.color) body += "background-color: " + rgba(*p.color) + ";";
  setClass(n.outer, n.cssClass, cx.classFor("separator", body));
  // The height covers the line and the space around it: height 16 with thickness 2 leaves a margin
  // of 7 above and below. A line thicker than the height gets no margin.
  int gap = int(std::lround(std::max(0.0, p.height - p.thickness) / 2));
  gtk_widget_set_margin_top(n.outer, gap);
  gtk_widget_set_margin_bottom(n.outer, gap);
}

void createProgress(KindContext&, NativeNode& n, RenderElement* e) {
  // The shape is read only here, when the widget is made; updateProgress goes by the widget's
  // type. A spinner runs from the start and takes nothing from later updates.
  auto* p = e->propsAs<ProgressProps>();
  if (p && p->shape == ProgressProps::Shape::linear) {
    n.outer = gtk_progress_bar_new();
  } else {
    n.outer = gtk_spinner_new();
    gtk_spinner_start(GTK_SPINNER(n.outer));
  }
}

void updateProgress(KindContext&, NativeNode& n, RenderElement*, const ProgressProps& p) {
  if (GTK_IS_PROGRESS_BAR(n.outer)) {
    if (p.value) {
      // Removing the callback also runs its destroy function, which frees the stored time. Setting
      // tick to 0 lets a later update without a value start the movement again, and the check
      // below keeps a second callback from being added.
      if (n.tick) gtk_widget_remove_tick_callback(n.outer, n.tick);
      n.tick = 0;
      gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(n.outer), std::clamp(*p.value, 0.0, 1.0));
    } else if (!n.tick) {
      // Without a value the bar keeps moving, on the frame clock, until one comes.
      gtk_progress_bar_set_pulse_step(GTK_PROGRESS_BAR(n.outer), 0.05);
      n.tick = gtk_widget_add_tick_callback(n.outer, onPulse, new gint64(0), [](gpointer last) {
        delete static_cast<gint64*>(last);
      });
    }
  }
}

}  // namespace

// Ties each primitive's name to the functions that make and update its widget. CustomPaint brings
// its own placing function because its children must go in as overlay layers.
void addContentKinds(KindTable& t) {
  t["Text"] = {.create = createLabel, .update = withProps<RawTextProps, updateText>};
  t["Icon"] = {.create = createLabel, .update = withProps<IconProps, updateIcon>};
  t["Image"] = {.create = createImage, .update = withProps<ImageProps, updateImage>};
  t["CustomPaint"] = {.create = createCustomPaint,
                      .update = withProps<CustomPaintProps, updateCustomPaint>,
                      .place = placeOverCanvas};
  t["Divider"] = {.create = createDivider, .update = withProps<DividerProps, updateDivider>};
  t["Progress"] = {.create = createProgress, .update = withProps<ProgressProps, updateProgress>};
}

}  // namespace ui::render_gtk
