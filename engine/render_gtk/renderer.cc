#include "engine/render_gtk/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "engine/core/element.h"
#include "engine/core/navigator.h"
#include "engine/core/overlay.h"
#include "engine/core/pointer.h"
#include "engine/core/text_input.h"
#include "engine/render_gtk/cairo_canvas.h"
#include "engine/render_gtk/icon_fonts.h"
#include "engine/render_gtk/layout_box.h"
#include "engine/render_gtk/limit_box.h"
#include "engine/render_gtk/text_attributes.h"
#include "engine/render_gtk/transform_box.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/input.h"
#include "engine/widgets/material.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"

namespace ui::render_gtk {
namespace {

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

std::string sideRule(const char* which, const std::optional<BorderSide>& s) {
  if (!s) return {};
  return std::string("border-") + which + ": " + px(s->width) + " solid " + rgba(s->color) + ";";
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

// Sizes beyond this are "as large as the parent allows".
bool unbounded(double v) {
  return v >= 1e6;
}

void setSize(GtkWidget* w, std::optional<double> width, std::optional<double> height) {
  int rw = width && !unbounded(*width) ? int(std::lround(*width)) : -1;
  int rh = height && !unbounded(*height) ? int(std::lround(*height)) : -1;
  gtk_widget_set_size_request(w, rw, rh);
  if (width && unbounded(*width)) gtk_widget_set_hexpand(w, TRUE);
  if (height && unbounded(*height)) gtk_widget_set_vexpand(w, TRUE);
}

// Minimum sizes as a size request, maximum sizes on the limit box.
void setConstraints(GtkWidget* limitBox, const BoxConstraints& c) {
  auto limit = [](double v) { return unbounded(v) ? -1 : int(std::lround(v)); };
  gtk_widget_set_size_request(limitBox, c.minWidth > 0 ? int(std::lround(c.minWidth)) : -1,
                              c.minHeight > 0 ? int(std::lround(c.minHeight)) : -1);
  ui_limit_box_set_limits(UI_LIMIT_BOX(limitBox), limit(c.maxWidth), limit(c.maxHeight));
}

// The centre of image, cut to at most width x height (what a fit that overflows the box shows).
GdkPixbuf* cropToBox(GdkPixbuf* image, int width, int height) {
  int w = gdk_pixbuf_get_width(image), h = gdk_pixbuf_get_height(image);
  if (w <= width && h <= height) return image;
  int cw = std::min(w, width), ch = std::min(h, height);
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
  ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
  GdkPixbuf* image = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (image) g_object_ref(image);
  g_object_unref(loader);
  if (!image || (!p.width && !p.height)) return image;
  double w = gdk_pixbuf_get_width(image), h = gdk_pixbuf_get_height(image);
  double boxW = p.width.value_or(w * p.height.value_or(h) / h);
  double boxH = p.height.value_or(h * p.width.value_or(w) / w);
  if (p.fit != BoxFit::none) {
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

// A scrolled window that scrolls along axis, its content box laid out the same way.
void setScrollAxis(GtkWidget* scrolled, GtkWidget* content, Axis axis, const EdgeInsets& padding) {
  bool h = axis == Axis::horizontal;
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled),
                                 h ? GTK_POLICY_AUTOMATIC : GTK_POLICY_NEVER,
                                 h ? GTK_POLICY_NEVER : GTK_POLICY_AUTOMATIC);
  gtk_orientable_set_orientation(GTK_ORIENTABLE(content),
                                 h ? GTK_ORIENTATION_HORIZONTAL : GTK_ORIENTATION_VERTICAL);
  setMargins(content, padding);
}

GtkWidget* newBox(GtkOrientation o = GTK_ORIENTATION_VERTICAL) {
  GtkWidget* b = gtk_box_new(o, 0);
  gtk_widget_show(b);
  return b;
}

// What a signal handler needs to find its primitive again.
struct Hook {
  Renderer* renderer;
  std::uint64_t id;
  int index = 0;
};

Hook* hook(Renderer* r, std::uint64_t id, int index = 0) {
  return new Hook{r, id, index};
}
void freeHook(gpointer data, GClosure*) {
  delete static_cast<Hook*>(data);
}

template <typename F>
std::pair<gpointer, gulong> connectHook(gpointer instance, const char* signal, F handler, Hook* h) {
  return {instance, g_signal_connect_data(instance, signal, G_CALLBACK(handler), h, freeHook,
                                          GConnectFlags(0))};
}

RenderElement* elementOf(const Hook* h) {
  return h->renderer->binding().buildOwner().renderById(h->id);
}

void dispatchTap(const Hook* h, int buttons = kPrimaryButton) {
  RenderElement* e = elementOf(h);
  if (!e) return;
  auto path = hitPathFrom(e);
  auto& router = h->renderer->binding().pointerRouter();
  router.dispatch({.type = PointerEventType::down, .buttons = buttons}, path);
  router.dispatch({.type = PointerEventType::up, .buttons = 0}, path);
}

void onClicked(GtkWidget*, gpointer data) {
  auto* h = static_cast<Hook*>(data);
  if (!h->renderer->syncing()) dispatchTap(h);
}

// The pointer over a native button: the engine's hover state (and its colours) follow.
gboolean onButtonCrossing(GtkWidget*, GdkEventCrossing* ev, gpointer data) {
  auto* h = static_cast<Hook*>(data);
  RenderElement* e = elementOf(h);
  if (!e || ev->detail == GDK_NOTIFY_INFERIOR) return FALSE;
  auto& router = h->renderer->binding().pointerRouter();
  if (ev->type == GDK_ENTER_NOTIFY)
    router.dispatch(
        {.type = PointerEventType::hover, .position = {ev->x_root, ev->y_root}, .buttons = 0},
        hitPathFrom(e));
  else
    router.dispatch({.type = PointerEventType::exit, .buttons = 0}, {});
  return FALSE;
}

int buttonsMask(guint button) {
  switch (button) {
    case 1:
      return kPrimaryButton;
    case 2:
      return kMiddleButton;
    case 3:
      return kSecondaryButton;
    case 8:
      return kBackButton;
    case 9:
      return kForwardButton;
    default:
      return 0;
  }
}

PointerEvent pointerEvent(PointerEventType type, double x, double y, int buttons,
                          GdkDevice* device) {
  PointerEvent ev{.type = type, .position = {x, y}, .buttons = buttons};
  if (device && gdk_device_get_source(device) == GDK_SOURCE_TOUCHSCREEN)
    ev.kind = PointerDeviceKind::touch;
  return ev;
}

// Pointer events on a detector's event box go to the engine's arena with its path.
gboolean onButton(GtkWidget*, GdkEventButton* ev, gpointer data) {
  auto* h = static_cast<Hook*>(data);
  RenderElement* e = elementOf(h);
  if (!e) return FALSE;
  bool down = ev->type == GDK_BUTTON_PRESS;
  if (ev->type != GDK_BUTTON_PRESS && ev->type != GDK_BUTTON_RELEASE) return TRUE;
  int buttons = down ? buttonsMask(ev->button) : 0;
  h->renderer->binding().pointerRouter().dispatch(
      pointerEvent(down ? PointerEventType::down : PointerEventType::up, ev->x_root, ev->y_root,
                   buttons, gdk_event_get_source_device(reinterpret_cast<GdkEvent*>(ev))),
      hitPathFrom(e));
  return TRUE;
}

gboolean onMotion(GtkWidget*, GdkEventMotion* ev, gpointer data) {
  auto* h = static_cast<Hook*>(data);
  RenderElement* e = elementOf(h);
  if (!e) return FALSE;
  int buttons = (ev->state & GDK_BUTTON1_MASK ? kPrimaryButton : 0) |
                (ev->state & GDK_BUTTON3_MASK ? kSecondaryButton : 0);
  h->renderer->binding().pointerRouter().dispatch(
      pointerEvent(buttons ? PointerEventType::move : PointerEventType::hover, ev->x_root,
                   ev->y_root, buttons, nullptr),
      hitPathFrom(e));
  return FALSE;
}

gboolean onLeave(GtkWidget*, GdkEventCrossing* ev, gpointer data) {
  auto* h = static_cast<Hook*>(data);
  if (ev->detail == GDK_NOTIFY_INFERIOR) return FALSE;
  h->renderer->binding().pointerRouter().dispatch({.type = PointerEventType::exit, .buttons = 0},
                                                  {});
  return FALSE;
}

void onEntryChanged(GtkEditable* editable, gpointer data) {
  auto* h = static_cast<Hook*>(data);
  if (h->renderer->syncing()) return;
  RenderElement* e = elementOf(h);
  if (!e) return;
  if (TextInputClient* client = e->renderWidget().textInputClient())
    client->userEdited(gtk_entry_get_text(GTK_ENTRY(editable)));
}

void onEntryActivate(GtkEntry*, gpointer data) {
  auto* h = static_cast<Hook*>(data);
  RenderElement* e = elementOf(h);
  if (!e) return;
  auto* p = e->propsAs<EditableTextProps>();
  if (TextInputClient* client = e->renderWidget().textInputClient(); client && p)
    client->performAction(p->action);
}

gboolean onEntryFocusIn(GtkWidget*, GdkEvent*, gpointer data) {
  auto* h = static_cast<Hook*>(data);
  if (h->renderer->syncing()) return FALSE;
  RenderElement* e = elementOf(h);
  if (!e) return FALSE;
  auto* p = e->propsAs<EditableTextProps>();
  if (TextInputClient* client = e->renderWidget().textInputClient(); client && p && !p->focused)
    client->requestFocus();
  return FALSE;
}

// A toggle the user flipped: the engine decides, the next frame shows its value.
void onToggled(GtkToggleButton*, gpointer data) {
  auto* h = static_cast<Hook*>(data);
  if (!h->renderer->syncing()) dispatchTap(h);
}

gboolean onSwitchStateSet(GtkSwitch*, gboolean, gpointer data) {
  auto* h = static_cast<Hook*>(data);
  if (!h->renderer->syncing()) dispatchTap(h);
  return TRUE;  // the state follows the engine's value, set on update
}

void onSliderChanged(GtkRange* range, gpointer data) {
  auto* h = static_cast<Hook*>(data);
  if (h->renderer->syncing()) return;
  RenderElement* e = elementOf(h);
  if (!e) return;
  if (auto* p = e->propsAs<SliderProps>(); p && p->onChanged)
    p->onChanged(gtk_range_get_value(range));
}

// A scrolled window's adjustment along the axis it scrolls.
GtkAdjustment* scrollAdjustment(GtkWidget* scrolled, Axis axis) {
  auto* sw = GTK_SCROLLED_WINDOW(scrolled);
  return axis == Axis::horizontal ? gtk_scrolled_window_get_hadjustment(sw)
                                  : gtk_scrolled_window_get_vadjustment(sw);
}

// Less than this apart, a native view and its controller are at the same offset.
bool sameOffset(const ScrollController& c, GtkAdjustment* adj) {
  return std::abs(c.offset() - gtk_adjustment_get_value(adj)) <= 0.5;
}

// A controller takes the native view's extent and position.
void followAdjustment(ScrollController& c, GtkAdjustment* adj) {
  double page = gtk_adjustment_get_page_size(adj);
  c.applyDimensions(
      std::max(0.0, gtk_adjustment_get_upper(adj) - page - gtk_adjustment_get_lower(adj)), page);
  if (!sameOffset(c, adj)) c.jumpTo(gtk_adjustment_get_value(adj));
}

// The native view takes the controller's position.
void moveAdjustment(GtkAdjustment* adj, const ScrollController& c) {
  if (!sameOffset(c, adj)) gtk_adjustment_set_value(adj, c.offset());
}

// The user scrolled a lazy list: the controller moves and the list builds the rows now in view.
void onListScrolled(GtkAdjustment* adj, gpointer data) {
  auto* h = static_cast<Hook*>(data);
  if (h->renderer->syncing()) return;
  auto* list = dynamic_cast<LazyListElement*>(elementOf(h));
  if (!list) return;
  list->setViewportExtent(gtk_adjustment_get_page_size(adj));
  followAdjustment(list->controller(), adj);
}

void onScrollViewAdjusted(GtkAdjustment* adj, gpointer data) {
  auto* h = static_cast<Hook*>(data);
  if (!h->renderer->syncing()) h->renderer->scrollViewAdjusted(h->id, adj);
}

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
  gint64 now = gdk_frame_clock_get_frame_time(clock);
  if (now - *last >= 80000) {
    *last = now;
    gtk_progress_bar_pulse(GTK_PROGRESS_BAR(bar));
  }
  return G_SOURCE_CONTINUE;
}

// Kinds drawn as a plain box that only lays out its children.
bool isPlainBox(std::string_view kind) {
  static constexpr std::string_view kinds[] = {
      "Flexible",         "Positioned", "Transform", "ClipRRect", "Tooltip",        "ListItem",
      "RefreshIndicator", "Offstage",   "Padding",   "SizedBox",  "ConstrainedBox", "Align",
      "Opacity",          "TabBarView"};
  return std::find(std::begin(kinds), std::end(kinds), kind) != std::end(kinds);
}

bool isDetector(std::string_view kind) {
  return kind == "GestureDetector" || kind == "Listener" || kind == "ModalBarrier" ||
         kind == "ListTile" || kind == "Chip";
}

}  // namespace

CssClasses::~CssClasses() {
  if (provider_) {
    if (GdkScreen* screen = gdk_screen_get_default())
      gtk_style_context_remove_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider_));
    g_object_unref(provider_);
  }
}

std::string CssClasses::classFor(const std::string& selectorPrefix, const std::string& body) {
  if (body.empty()) return {};
  std::string key = selectorPrefix + "{" + body;
  auto it = classes_.find(key);
  if (it != classes_.end()) return it->second;
  std::string name = "ui-s" + std::to_string(classes_.size() + 1);
  classes_.emplace(key, name);
  sheet_ += selectorPrefix + "." + name + " {" + body + "}\n";
  dirty_ = true;
  return name;
}

void CssClasses::flush() {
  if (!dirty_) return;
  dirty_ = false;
  if (!provider_) {
    provider_ = gtk_css_provider_new();
    if (GdkScreen* screen = gdk_screen_get_default())
      gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider_),
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  GError* error = nullptr;
  if (!gtk_css_provider_load_from_data(provider_, sheet_.c_str(), -1, &error)) {
    std::fprintf(stderr, "Renderer.css: %s\n", error->message);
    g_error_free(error);
  }
}

Renderer::Renderer(Binding& binding, GtkWidget* host) : binding_(binding), host_(host) {
  g_object_ref(host_);
  if (GtkSettings* s = gtk_settings_get_default())
    for (const char* prop : {"notify::gtk-application-prefer-dark-theme", "notify::gtk-theme-name"})
      settingsHandlers_.push_back(
          g_signal_connect(s, prop, G_CALLBACK(onDesktopThemeChanged), this));
  if (!registerFonts())
    std::fprintf(stderr, "Renderer: fonts missing; text or icons fall back to others\n");
}

Renderer::~Renderer() {
  if (GtkSettings* s = gtk_settings_get_default())
    for (gulong h : settingsHandlers_) g_signal_handler_disconnect(s, h);
  applyWindowTheme(nullptr);
  for (GtkWidget* w : rootPlaced_)
    if (gtk_widget_get_parent(w) == host_) gtk_container_remove(GTK_CONTAINER(host_), w);
  // All handlers first: dropping a parent's last reference destroys its children.
  for (auto& [id, n] : nodes_) disconnect(n);
  for (auto& [id, n] : nodes_) g_object_unref(n.outer);
  g_object_unref(host_);
}

void Renderer::watchScrollController(Node& n, std::uint64_t id, GtkAdjustment* adj,
                                     const std::shared_ptr<ScrollController>& controller) {
  if (n.scrollController != controller || n.scrollAdjustment != adj) {
    if (n.scrollController) n.scrollController->removeListener(n.scrollListener);
    n.scrollController = controller;
    n.scrollListener = 0;
    if (controller && n.scrollAdjustment != adj) {
      n.handlers.push_back(connectHook(adj, "value-changed", onScrollViewAdjusted, hook(this, id)));
      n.handlers.push_back(connectHook(adj, "changed", onScrollViewAdjusted, hook(this, id)));
      n.scrollAdjustment = adj;
    }
    if (controller) {
      // An animated or programmatic scroll moves the native view; echoes of our own writes into
      // the adjustment are ignored while syncing.
      n.scrollListener = controller->addListener([this, adj, c = controller.get()] {
        if (syncing()) return;
        ++syncing_;
        moveAdjustment(adj, *c);
        --syncing_;
      });
    }
  }
  if (controller) moveAdjustment(adj, *controller);
}

void Renderer::scrollViewAdjusted(std::uint64_t id, GtkAdjustment* adj) {
  auto it = nodes_.find(id);
  if (it == nodes_.end() || !it->second.scrollController) return;
  // Its own notifications must not write the old offset back into the adjustment.
  ++syncing_;
  followAdjustment(*it->second.scrollController, adj);
  --syncing_;
}

// A raised surface for cards and dialogs whose props carry no colour: the app theme's card colour,
// else one that suits the desktop's brightness.
Color Renderer::surfaceColour() const {
  if (windowTheme_) return windowTheme_->cardColor;
  return binding_.metrics().platformBrightness == Brightness::dark ? Color(0xff2b2930)
                                                                   : Colors::white;
}

// Outlines of drop-down fields: the app theme's, else the light default.
Color Renderer::outlineColour() const {
  return windowTheme_ ? windowTheme_->colorScheme.outline : ColorScheme{}.outline;
}

void Renderer::disconnect(Node& n) {
  for (auto [instance, id] : n.handlers) g_signal_handler_disconnect(instance, id);
  n.handlers.clear();
  if (n.scrollController) n.scrollController->removeListener(n.scrollListener);
  n.scrollController.reset();
  if (n.tick) gtk_widget_remove_tick_callback(n.outer, n.tick);
  n.tick = 0;
}

GtkWidget* Renderer::widgetFor(std::uint64_t id) const {
  auto it = nodes_.find(id);
  return it == nodes_.end() ? nullptr : it->second.outer;
}

std::vector<RenderElement*> Renderer::rootPrimitives(const ThemeData** theme) const {
  std::vector<RenderElement*> out;
  if (theme) *theme = nullptr;
  Element* root = binding_.rootElement();
  if (!root) return out;
  std::function<void(Element&)> walk = [&](Element& e) {
    if (auto* r = dynamic_cast<RenderElement*>(&e)) {
      out.push_back(r);
      return;
    }
    if (theme && !*theme)
      if (auto* t = dynamic_cast<const InheritedValue<ThemeData>*>(e.widget().get()))
        *theme = &t->value();
    e.visitChildren(walk);
  };
  walk(*root);
  return out;
}

bool Renderer::applyWindowTheme(const ThemeData* theme) {
  if (!theme && !windowTheme_) return false;
  if (theme && windowTheme_ && *theme == *windowTheme_) return false;
  if (theme)
    windowTheme_ = *theme;
  else
    windowTheme_.reset();
  // The host and the window paint the theme's background where no primitive covers them.
  std::string background =
      theme ? css_.classFor("", "background-color: " + rgba(theme->scaffoldBackgroundColor) +
                                    "; color: " + rgba(theme->colorScheme.onSurface) + ";")
            : std::string();
  setClass(host_, hostThemeClass_, background);
  // The window that shows the theme now: none without a theme.
  GtkWidget* top = gtk_widget_get_toplevel(host_);
  if (!theme || !GTK_IS_WINDOW(top)) top = nullptr;
  if (toplevel_ != top) {
    if (toplevel_) {
      std::string none;
      setClass(toplevel_, toplevelThemeClass_, none);
      g_object_unref(toplevel_);
    }
    toplevel_ = top ? GTK_WIDGET(g_object_ref(top)) : nullptr;
  }
  if (toplevel_) setClass(toplevel_, toplevelThemeClass_, background);
  applyNativeVariant();
  return true;
}

// Native widgets (entries, check boxes, scroll bars, menus) take the desktop theme's variant of
// the app theme's brightness, laid over the desktop's own. The desktop's setting stays as it is,
// so the window's metrics keep reporting the desktop's preference.
void Renderer::applyNativeVariant() {
  GtkSettings* settings = gtk_settings_get_default();
  GdkScreen* screen = gdk_screen_get_default();
  if (!settings || !screen) return;
  gboolean preferDark = FALSE;
  gchar* name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &preferDark, "gtk-theme-name", &name,
               nullptr);
  std::string theme = name && *name ? name : "Adwaita";
  g_free(name);
  // "Name-dark" is the dark variant of "Name".
  constexpr std::string_view kDark = "-dark";
  bool namedDark = theme.size() > kDark.size() &&
                   g_ascii_strcasecmp(theme.c_str() + theme.size() - kDark.size(), "-dark") == 0;
  if (namedDark) theme.resize(theme.size() - kDark.size());
  GtkCssProvider* want = nullptr;
  if (windowTheme_) {
    bool dark = windowTheme_->brightness == Brightness::dark;
    if (dark != (preferDark || namedDark))
      want = gtk_css_provider_get_named(theme.c_str(), dark ? "dark" : nullptr);
  }
  if (want == variant_) return;
  if (variant_) {
    gtk_style_context_remove_provider_for_screen(screen, GTK_STYLE_PROVIDER(variant_));
    g_object_unref(variant_);
  }
  variant_ = want ? GTK_CSS_PROVIDER(g_object_ref(want)) : nullptr;
  // GTK keeps the desktop's theme at the settings priority; just above it wins over it.
  if (variant_)
    gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(variant_),
                                              GTK_STYLE_PROVIDER_PRIORITY_SETTINGS + 1);
}

void Renderer::onDesktopThemeChanged(GObject*, GParamSpec*, gpointer self) {
  static_cast<Renderer*>(self)->applyNativeVariant();
}

void Renderer::applyFrameChanges() {
  FrameChanges changes = binding_.takeFrameChanges();
  ++syncing_;
  release(changes.removed);
  for (RenderElement* e : changes.updated) {
    auto it = nodes_.find(e->id());
    if (it == nodes_.end()) continue;  // created below, with its parent
    update(it->second, e);
    syncChildren(it->second, e);
  }
  std::vector<GtkWidget*> want;
  const ThemeData* theme = nullptr;
  auto roots = rootPrimitives(&theme);
  if (applyWindowTheme(theme)) {
    // Drop-downs draw their outline in the window theme's colour: they take the new one.
    for (auto& [id, n] : nodes_)
      if (n.kind == "Dropdown")
        if (RenderElement* e = binding_.buildOwner().renderById(id)) update(n, e);
  }
  for (RenderElement* r : roots) {
    GtkWidget* w = ensure(r).outer;
    gtk_widget_set_hexpand(w, TRUE);
    gtk_widget_set_vexpand(w, TRUE);
    want.push_back(w);
  }
  placeChildren(host_, rootPlaced_, want);
  if (GtkWidget* field = widgetFor(std::exchange(focusWhenPlaced_, 0)))
    if (gtk_widget_is_toplevel(gtk_widget_get_toplevel(field))) gtk_widget_grab_focus(field);
  css_.flush();
  --syncing_;
}

void Renderer::release(const std::vector<std::uint64_t>& ids) {
  std::unordered_set<GtkWidget*> gone;
  for (std::uint64_t id : ids) {
    auto it = nodes_.find(id);
    if (it == nodes_.end()) continue;
    GtkWidget* w = it->second.outer;
    if (GtkWidget* parent = gtk_widget_get_parent(w))
      gtk_container_remove(GTK_CONTAINER(parent), w);
    disconnect(it->second);
    gone.insert(w);
    g_object_unref(w);
    nodes_.erase(it);
  }
  if (gone.empty()) return;
  // No list of placed children may keep a widget that is gone: the next sync would read it.
  auto forget = [&](std::vector<GtkWidget*>& placed) {
    std::erase_if(placed, [&](GtkWidget* w) { return gone.count(w) > 0; });
  };
  for (auto& [id, n] : nodes_) {
    forget(n.placed);
    for (auto& slot : n.slotHosts) forget(slot.placed);
  }
  forget(rootPlaced_);
}

Renderer::Node& Renderer::ensure(RenderElement* e) {
  auto it = nodes_.find(e->id());
  if (it != nodes_.end()) return it->second;
  Node& n = nodes_[e->id()];
  n.kind = e->kind();
  create(n, e);
  g_object_ref_sink(n.outer);
  gtk_widget_show(n.outer);
  update(n, e);
  syncChildren(n, e);
  return n;
}

void Renderer::create(Node& n, RenderElement* e) {
  const std::string& k = n.kind;
  const std::uint64_t id = e->id();
  if (k == "Text" || k == "Icon") {
    n.outer = gtk_label_new("");
  } else if (k == "Flex") {
    n.outer = n.host = newFlexBox();
  } else if (k == "Button") {
    n.outer = gtk_button_new();
    n.host = newBox(GTK_ORIENTATION_HORIZONTAL);
    gtk_widget_set_halign(n.host, GTK_ALIGN_CENTER);
    gtk_container_add(GTK_CONTAINER(n.outer), n.host);
    n.handlers.push_back(connectHook(n.outer, "clicked", onClicked, hook(this, id)));
    for (const char* crossing : {"enter-notify-event", "leave-notify-event"})
      n.handlers.push_back(connectHook(n.outer, crossing, onButtonCrossing, hook(this, id)));
  } else if (k == "EditableText") {
    n.outer = gtk_entry_new();
    n.handlers.push_back(connectHook(n.outer, "changed", onEntryChanged, hook(this, id)));
    n.handlers.push_back(connectHook(n.outer, "activate", onEntryActivate, hook(this, id)));
    n.handlers.push_back(connectHook(n.outer, "focus-in-event", onEntryFocusIn, hook(this, id)));
  } else if (k == "Toggle") {
    auto* p = e->propsAs<ToggleProps>();
    if (p && p->type == ToggleProps::Type::switch_) {
      n.outer = gtk_switch_new();
      gtk_widget_set_valign(n.outer, GTK_ALIGN_CENTER);
      n.handlers.push_back(connectHook(n.outer, "state-set", onSwitchStateSet, hook(this, id)));
    } else {
      n.outer = p && p->type == ToggleProps::Type::radio ? gtk_radio_button_new(nullptr)
                                                         : gtk_check_button_new();
      n.handlers.push_back(connectHook(n.outer, "toggled", onToggled, hook(this, id)));
    }
  } else if (k == "Slider") {
    n.outer = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, 0, 1, 0.01);
    n.handlers.push_back(connectHook(n.outer, "value-changed", onSliderChanged, hook(this, id)));
  } else if (k == "ScrollView" || k == "ListView") {
    n.outer = gtk_scrolled_window_new(nullptr, nullptr);
    n.host = newBox();
    if (k == "ListView") {
      GtkWidget* column = newBox();
      n.before = newBox();
      n.after = newBox();
      gtk_container_add(GTK_CONTAINER(column), n.before);
      gtk_container_add(GTK_CONTAINER(column), n.host);
      gtk_container_add(GTK_CONTAINER(column), n.after);
      gtk_container_add(GTK_CONTAINER(n.outer), column);
    } else {
      gtk_container_add(GTK_CONTAINER(n.outer), n.host);
    }
    gtk_widget_set_vexpand(n.outer, TRUE);
    gtk_widget_set_hexpand(n.outer, TRUE);
  } else if (k == "Overlay") {
    // A navigator's pages take all the room they are given, whatever their content asks for.
    n.outer = n.host = gtk_overlay_new();
    gtk_widget_set_hexpand(n.outer, TRUE);
    gtk_widget_set_vexpand(n.outer, TRUE);
  } else if (k == "Stack") {
    n.outer = n.host = newStackBox();
  } else if (k == "Wrap") {
    n.outer = n.host = newWrapBox();
  } else if (k == "Image") {
    n.outer = gtk_image_new();
  } else if (k == "Divider") {
    n.outer = gtk_separator_new(GTK_ORIENTATION_HORIZONTAL);
  } else if (k == "Progress") {
    auto* p = e->propsAs<ProgressProps>();
    if (p && p->shape == ProgressProps::Shape::linear) {
      n.outer = gtk_progress_bar_new();
    } else {
      n.outer = gtk_spinner_new();
      gtk_spinner_start(GTK_SPINNER(n.outer));
    }
  } else if (k == "CustomPaint") {
    // The painting under the child, both the size of the primitive.
    n.outer = n.host = gtk_overlay_new();
    n.canvas = gtk_drawing_area_new();
    gtk_widget_show(n.canvas);
    gtk_container_add(GTK_CONTAINER(n.outer), n.canvas);
    n.handlers.push_back(connectHook(n.canvas, "draw", onPaint, hook(this, id)));
  } else if (k == "TabBar") {
    n.outer = n.host = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  } else if (isDetector(k)) {
    n.outer = gtk_event_box_new();
    gtk_widget_add_events(n.outer, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                       GDK_POINTER_MOTION_MASK | GDK_LEAVE_NOTIFY_MASK);
    n.host = newBox();
    gtk_container_add(GTK_CONTAINER(n.outer), n.host);
    n.handlers.push_back(connectHook(n.outer, "button-press-event", onButton, hook(this, id)));
    n.handlers.push_back(connectHook(n.outer, "button-release-event", onButton, hook(this, id)));
    n.handlers.push_back(connectHook(n.outer, "motion-notify-event", onMotion, hook(this, id)));
    n.handlers.push_back(connectHook(n.outer, "leave-notify-event", onLeave, hook(this, id)));
    if (k == "ListTile") {
      // Leading, the title over the subtitle, trailing.
      gtk_orientable_set_orientation(GTK_ORIENTABLE(n.host), GTK_ORIENTATION_HORIZONTAL);
      gtk_box_set_spacing(GTK_BOX(n.host), 16);
      setMargins(n.host, EdgeInsets::symmetric(16, 8));
      for (std::vector<std::string> slots :
           {std::vector<std::string>{"leading"}, {"title", "subtitle"}, {"trailing"}}) {
        GtkWidget* box = newBox();
        gtk_widget_set_valign(box, GTK_ALIGN_CENTER);
        gtk_container_add(GTK_CONTAINER(n.host), box);
        n.slotHosts.push_back({std::move(slots), box, {}});
      }
      gtk_widget_set_hexpand(n.slotHosts[1].box, TRUE);
    }
    if (k == "ModalBarrier") {
      gtk_widget_set_hexpand(n.outer, TRUE);
      gtk_widget_set_vexpand(n.outer, TRUE);
    } else {
      gtk_event_box_set_visible_window(GTK_EVENT_BOX(n.outer), FALSE);
    }
  } else if (k == "Dialog") {
    n.outer = n.host = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_widget_set_halign(n.outer, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(n.outer, GTK_ALIGN_CENTER);
  } else if (k == "Dropdown" || k == "Menu") {
    // The engine runs these (a tap opens the menu route); here they are a field and a card.
    n.outer = n.host =
        gtk_box_new(k == "Menu" ? GTK_ORIENTATION_VERTICAL : GTK_ORIENTATION_HORIZONTAL, 8);
    if (k == "Menu") {
      gtk_widget_set_halign(n.outer, GTK_ALIGN_CENTER);
      gtk_widget_set_valign(n.outer, GTK_ALIGN_CENTER);
    }
  } else if (k == "AppBar") {
    n.outer = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    n.host = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_widget_set_size_request(n.host, -1, 56);
    gtk_widget_set_margin_start(n.host, 16);
    gtk_widget_set_margin_end(n.host, 16);
    gtk_widget_show(n.host);
    gtk_container_add(GTK_CONTAINER(n.outer), n.host);
    n.slotHosts.push_back({{"bottom"}, newBox(), {}});
    gtk_container_add(GTK_CONTAINER(n.outer), n.slotHosts.back().box);
  } else if (k == "Scaffold" || k == "Card" || k == "Container" || k == "SnackBar" ||
             isPlainBox(k)) {
    // Outer: margin, decoration and size (a limit box where there are maximum sizes); inner box:
    // padding. A one-child box is homogeneous so that its child fills it and aligns within.
    bool limits = k == "ConstrainedBox" || k == "Container";
    n.outer = limits ? ui_limit_box_new() : k == "Transform" ? ui_transform_box_new() : newBox();
    if (GTK_IS_BOX(n.outer)) gtk_box_set_homogeneous(GTK_BOX(n.outer), TRUE);
    n.host = newBox();
    gtk_box_set_homogeneous(GTK_BOX(n.host), k != "Scaffold" && k != "SnackBar");
    gtk_container_add(GTK_CONTAINER(n.outer), n.host);
    if (k == "Scaffold") {
      gtk_widget_set_hexpand(n.outer, TRUE);
      gtk_widget_set_vexpand(n.outer, TRUE);
    }
  } else {
    // Not mapped yet: show its name so the gap is visible, and still show its children.
    n.outer = newBox();
    GtkWidget* label = gtk_label_new(("[" + k + "]").c_str());
    gtk_widget_show(label);
    gtk_container_add(GTK_CONTAINER(n.outer), label);
    n.host = newBox();
    gtk_container_add(GTK_CONTAINER(n.outer), n.host);
  }
}

void Renderer::setClass(GtkWidget* w, std::string& current, const std::string& next) {
  if (current == next) return;
  GtkStyleContext* sc = gtk_widget_get_style_context(w);
  if (!current.empty()) gtk_style_context_remove_class(sc, current.c_str());
  if (!next.empty()) gtk_style_context_add_class(sc, next.c_str());
  current = next;
}

void Renderer::update(Node& n, RenderElement* e) {
  const std::string& k = n.kind;
  if (auto* p = e->propsAs<RawTextProps>()) {
    setTextAttributes(GTK_LABEL(n.outer), *p);
  } else if (auto* p = e->propsAs<IconProps>()) {
    setIconAttributes(GTK_LABEL(n.outer), *p);
  } else if (auto* p = e->propsAs<FlexProps>()) {
    bool horizontal = p->direction == Axis::horizontal;
    // The engine's alignments and the wrap's are the same list in the same order.
    setFlexLayout(n.host, {.vertical = !horizontal,
                           .spacing = p->spacing,
                           .alignment = static_cast<WrapAlign>(p->mainAxisAlignment)});
    // Main-axis placement of a box that does not fill its parent.
    GtkAlign main = GTK_ALIGN_FILL;
    if (p->mainAxisAlignment == MainAxisAlignment::center) main = GTK_ALIGN_CENTER;
    if (p->mainAxisAlignment == MainAxisAlignment::end) main = GTK_ALIGN_END;
    if (horizontal)
      gtk_widget_set_halign(n.host, main);
    else
      gtk_widget_set_valign(n.host, main);
  } else if (auto* p = e->propsAs<PaddingProps>()) {
    setMargins(n.host, p->padding);
  } else if (auto* p = e->propsAs<SizedBoxProps>()) {
    setSize(n.outer, p->width, p->height);
  } else if (auto* p = e->propsAs<ConstrainedBoxProps>()) {
    setConstraints(n.outer, p->constraints);
  } else if (auto* p = e->propsAs<ContainerProps>()) {
    setMargins(n.outer, p->margin);
    setMargins(n.host, p->padding);
    setSize(n.outer, p->width, p->height);
    if (p->constraints) setConstraints(n.outer, *p->constraints);
    setClass(
        n.outer, n.cssClass,
        css_.classFor("", decorationRule(p->color, p->decoration ? &*p->decoration : nullptr)));
  } else if (auto* p = e->propsAs<CardPrimitiveProps>()) {
    setMargins(n.outer, p->margin);
    BoxDecoration d{.color = p->color,
                    .borderRadius = p->borderRadius,
                    .boxShadow = {BoxShadow{.color = Color(0x33000000),
                                            .offset = {0, p->elevation},
                                            .blurRadius = 2 * p->elevation}}};
    setClass(n.outer, n.cssClass, css_.classFor("", decorationRule(std::nullopt, &d)));
  } else if (auto* p = e->propsAs<ScaffoldPrimitiveProps>()) {
    setClass(n.outer, n.cssClass, css_.classFor("", decorationRule(p->backgroundColor, nullptr)));
  } else if (auto* p = e->propsAs<AppBarPrimitiveProps>()) {
    std::string body;
    body += "background-color: " + rgba(p->backgroundColor) + ";";
    body += "color: " + rgba(p->foregroundColor) + ";";
    setClass(n.outer, n.cssClass, css_.classFor("", body));
  } else if (auto* p = e->propsAs<ButtonProps>()) {
    // The theme's fade between states would start from its own colours each time the class
    // changes (every state the engine resolves is a new class), showing a washed-out button.
    std::string body =
        "background-image: none; box-shadow: none; text-shadow: none; transition: none;";
    body += "background-color: " + rgba(p->backgroundColor) + ";";
    body += "color: " + rgba(p->foregroundColor) + ";";
    body += radiusRule(p->borderRadius);
    body += "padding: " + px(p->padding.top) + " " + px(p->padding.right) + " " +
            px(p->padding.bottom) + " " + px(p->padding.left) + ";";
    body += p->side ? "border: " + px(p->side->width) + " solid " + rgba(p->side->color) + ";"
                    : std::string("border-color: transparent;");
    if (p->elevation > 0)
      body += "box-shadow: 0 " + px(p->elevation / 2) + " " + px(p->elevation * 2) +
              " rgba(0,0,0,0.25);";
    setClass(n.outer, n.cssClass, css_.classFor("button", body));
    gtk_widget_set_sensitive(n.outer, p->enabled);
    if (p->fixedSize) setSize(n.outer, p->fixedSize->width, p->fixedSize->height);
    gtk_widget_set_tooltip_text(n.outer, p->tooltip.empty() ? nullptr : p->tooltip.c_str());
  } else if (auto* p = e->propsAs<EditableTextProps>()) {
    GtkEntry* entry = GTK_ENTRY(n.outer);
    if (p->text != gtk_entry_get_text(entry)) {
      gtk_entry_set_text(entry, p->text.c_str());
      if (p->selection.isValid())
        gtk_editable_select_region(GTK_EDITABLE(entry), p->selection.baseOffset,
                                   p->selection.extentOffset);
    }
    gtk_entry_set_visibility(entry, !p->obscureText);
    gtk_editable_set_editable(GTK_EDITABLE(entry), !p->readOnly);
    gtk_widget_set_sensitive(n.outer, p->enabled);
    const std::string& hint =
        p->decoration.hintText.empty() ? p->decoration.labelText : p->decoration.hintText;
    gtk_entry_set_placeholder_text(entry, hint.c_str());
    if (p->focused && !gtk_widget_has_focus(n.outer)) {
      // A field made in this frame is not in the window yet; it takes the focus once placed.
      if (gtk_widget_is_toplevel(gtk_widget_get_toplevel(n.outer)))
        gtk_widget_grab_focus(n.outer);
      else
        focusWhenPlaced_ = e->id();
    }
  } else if (auto* p = e->propsAs<ToggleProps>()) {
    bool on = p->value.value_or(false);
    if (GTK_IS_SWITCH(n.outer)) {
      gtk_switch_set_active(GTK_SWITCH(n.outer), on);
      gtk_switch_set_state(GTK_SWITCH(n.outer), on);
    } else {
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(n.outer), on);
      gtk_toggle_button_set_inconsistent(GTK_TOGGLE_BUTTON(n.outer), !p->value.has_value());
    }
    gtk_widget_set_sensitive(n.outer, p->enabled);
  } else if (auto* p = e->propsAs<SliderProps>()) {
    GtkRange* r = GTK_RANGE(n.outer);
    gtk_range_set_range(r, p->min, p->max > p->min ? p->max : p->min + 1);
    if (p->divisions && *p->divisions > 0)
      gtk_range_set_increments(r, (p->max - p->min) / *p->divisions,
                               (p->max - p->min) / *p->divisions);
    gtk_range_set_value(r, p->value);
    gtk_widget_set_sensitive(n.outer, bool(p->onChanged));
  } else if (auto* p = e->propsAs<SingleChildScrollViewProps>()) {
    setScrollAxis(n.outer, n.host, p->scrollDirection, p->padding);
    // Without this the view asks only its minimum along the axis it scrolls.
    bool horizontal = p->scrollDirection == Axis::horizontal;
    auto* sw = GTK_SCROLLED_WINDOW(n.outer);
    gtk_scrolled_window_set_propagate_natural_width(sw, horizontal);
    gtk_scrolled_window_set_propagate_natural_height(sw, !horizontal);
    watchScrollController(n, e->id(), scrollAdjustment(n.outer, p->scrollDirection), p->controller);
  } else if (auto* p = e->propsAs<ListViewProps>()) {
    setScrollAxis(n.outer, n.host, p->scrollDirection, p->padding);
    if (auto* list = dynamic_cast<LazyListElement*>(e)) {
      // Rows outside the built range stand as space, so the scroll range is the whole list's.
      auto [first, last] = list->builtRange();
      int count = p->itemBuilder ? p->itemCount : int(p->children.size());
      int before = int(std::lround(first * p->itemExtent));
      int after = int(std::lround(std::max(0, count - last) * p->itemExtent));
      if (p->scrollDirection == Axis::horizontal) {
        gtk_orientable_set_orientation(GTK_ORIENTABLE(gtk_widget_get_parent(n.host)),
                                       GTK_ORIENTATION_HORIZONTAL);
        gtk_widget_set_size_request(n.before, before, -1);
        gtk_widget_set_size_request(n.after, after, -1);
      } else {
        gtk_widget_set_size_request(n.before, -1, before);
        gtk_widget_set_size_request(n.after, -1, after);
      }
      GtkAdjustment* adj = scrollAdjustment(n.outer, p->scrollDirection);
      if (!n.listWatched) {
        n.listWatched = true;
        n.handlers.push_back(
            connectHook(adj, "value-changed", onListScrolled, hook(this, e->id())));
        n.handlers.push_back(connectHook(adj, "changed", onListScrolled, hook(this, e->id())));
      }
      moveAdjustment(adj, list->controller());
    }
  } else if (auto* p = e->propsAs<StackProps>()) {
    setStackLayout(n.host, {.alignX = p->alignment.x,
                            .alignY = p->alignment.y,
                            .expand = p->fit == StackFit::expand,
                            .clip = p->clipBehavior != Clip::none});
  } else if (auto* p = e->propsAs<WrapProps>()) {
    setWrapLayout(n.host, {.vertical = p->direction == Axis::vertical,
                           .spacing = p->spacing,
                           .runSpacing = p->runSpacing,
                           .alignment = p->alignment});
  } else if (auto* p = e->propsAs<ModalBarrierProps>()) {
    setClass(n.outer, n.cssClass, css_.classFor("", decorationRule(p->color, nullptr)));
  } else if (auto* p = e->propsAs<TransformProps>()) {
    ui_transform_box_set(UI_TRANSFORM_BOX(n.outer), p->translate.dx, p->translate.dy,
                         p->fractionalTranslate.dx, p->fractionalTranslate.dy, p->scale);
  } else if (auto* p = e->propsAs<OpacityProps>()) {
    gtk_widget_set_opacity(n.outer, std::clamp(p->opacity, 0.0, 1.0));
  } else if (auto* p = e->propsAs<DividerProps>()) {
    std::string body = "min-height: " + px(p->thickness) + ";";
    if (p->color) body += "background-color: " + rgba(*p->color) + ";";
    setClass(n.outer, n.cssClass, css_.classFor("separator", body));
    int gap = int(std::lround(std::max(0.0, p->height - p->thickness) / 2));
    gtk_widget_set_margin_top(n.outer, gap);
    gtk_widget_set_margin_bottom(n.outer, gap);
  } else if (auto* p = e->propsAs<ProgressProps>()) {
    if (GTK_IS_PROGRESS_BAR(n.outer)) {
      if (p->value) {
        if (n.tick) gtk_widget_remove_tick_callback(n.outer, n.tick);
        n.tick = 0;
        gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(n.outer), std::clamp(*p->value, 0.0, 1.0));
      } else if (!n.tick) {
        // Without a value the bar keeps moving, on the frame clock, until one comes.
        gtk_progress_bar_set_pulse_step(GTK_PROGRESS_BAR(n.outer), 0.05);
        n.tick = gtk_widget_add_tick_callback(n.outer, onPulse, new gint64(0), [](gpointer last) {
          delete static_cast<gint64*>(last);
        });
      }
    }
  } else if (auto* p = e->propsAs<ImageProps>()) {
    GdkPixbuf* image = pixbufFor(*p);
    gtk_image_set_from_pixbuf(GTK_IMAGE(n.outer), image);
    if (image) g_object_unref(image);
    setSize(n.outer, p->width, p->height);
  } else if (auto* p = e->propsAs<CustomPaintProps>()) {
    setSize(n.canvas, p->size.width > 0 ? std::optional<double>(p->size.width) : std::nullopt,
            p->size.height > 0 ? std::optional<double>(p->size.height) : std::nullopt);
    gtk_widget_queue_draw(n.canvas);
  } else if (auto* p = e->propsAs<TabBarPrimitiveProps>()) {
    gtk_box_set_homogeneous(GTK_BOX(n.host), !p->isScrollable);
  } else if (auto* p = e->propsAs<AlertDialogPrimitiveProps>()) {
    std::string body =
        "border-radius: 16px; padding: 24px; min-width: 280px;"
        "box-shadow: 0 4px 16px rgba(0,0,0,0.3);";
    body += "background-color: " + rgba(p->backgroundColor) + ";";
    setClass(n.outer, n.cssClass, css_.classFor("", body));
    if (p->width) setSize(n.outer, p->width, std::nullopt);
  }
  if (k == "Dropdown")
    setClass(n.outer, n.cssClass,
             css_.classFor("", "border: 1px solid " + rgba(outlineColour()) +
                                   "; border-radius: 4px; padding: 12px 16px;"));
  if (auto* p = e->propsAs<PopupMenuProps>())
    setClass(n.outer, n.cssClass,
             css_.classFor("", "background-color: " + rgba(p->backgroundColor) +
                                   "; border-radius: 4px; padding: 8px 12px;"
                                   "box-shadow: 0 2px 8px rgba(0,0,0,0.3);"));
  if (auto* p = e->propsAs<ChipPrimitiveProps>()) {
    setClass(
        n.host, n.hostCssClass,
        css_.classFor("", "background-color: " + rgba(p->backgroundColor) + "; border: 1px solid " +
                              rgba(p->borderColor) + "; border-radius: 8px; padding: 4px 12px;"));
    if (p->selected)
      gtk_widget_set_state_flags(n.outer, GTK_STATE_FLAG_CHECKED, FALSE);
    else
      gtk_widget_unset_state_flags(n.outer, GTK_STATE_FLAG_CHECKED);
  }
  if (auto* p = e->propsAs<SnackBarPrimitiveProps>()) {
    setClass(n.outer, n.cssClass,
             css_.classFor("", "background-color: " + rgba(p->backgroundColor) +
                                   "; color: #f4eff4; border-radius: 4px; padding: 14px 16px;"
                                   "margin: 12px;"));
    gtk_widget_set_valign(n.outer, GTK_ALIGN_END);
  }
  if (auto* p = e->propsAs<ListTilePrimitiveProps>()) gtk_widget_set_sensitive(n.outer, p->enabled);
  if (n.host) gtk_widget_set_visible(n.host, !e->renderWidget().hidesChildren());
}

void Renderer::placeChildren(GtkWidget* host, std::vector<GtkWidget*>& placed,
                             const std::vector<GtkWidget*>& want) {
  if (placed == want) return;
  for (GtkWidget* w : placed)
    if (std::find(want.begin(), want.end(), w) == want.end() && gtk_widget_get_parent(w) == host)
      gtk_container_remove(GTK_CONTAINER(host), w);
  if (GTK_IS_OVERLAY(host) && GTK_IS_DRAWING_AREA(gtk_bin_get_child(GTK_BIN(host)))) {
    for (std::size_t i = 0; i < want.size(); ++i)
      if (gtk_widget_get_parent(want[i]) != host) {
        if (GtkWidget* old = gtk_widget_get_parent(want[i]))
          gtk_container_remove(GTK_CONTAINER(old), want[i]);
        gtk_overlay_add_overlay(GTK_OVERLAY(host), want[i]);
      }
  } else if (GTK_IS_OVERLAY(host)) {
    // The first child is the base; the rest are layers above it, bottom first.
    GtkWidget* base = gtk_bin_get_child(GTK_BIN(host));
    if (!want.empty() && base != want[0]) {
      if (base) gtk_container_remove(GTK_CONTAINER(host), base);
      if (GtkWidget* old = gtk_widget_get_parent(want[0]))
        gtk_container_remove(GTK_CONTAINER(old), want[0]);
      gtk_container_add(GTK_CONTAINER(host), want[0]);
    }
    for (std::size_t i = 1; i < want.size(); ++i) {
      if (gtk_widget_get_parent(want[i]) != host) {
        if (GtkWidget* old = gtk_widget_get_parent(want[i]))
          gtk_container_remove(GTK_CONTAINER(old), want[i]);
        gtk_overlay_add_overlay(GTK_OVERLAY(host), want[i]);
      }
      gtk_overlay_reorder_overlay(GTK_OVERLAY(host), want[i], int(i) - 1);
    }
  } else {
    for (std::size_t i = 0; i < want.size(); ++i) {
      if (gtk_widget_get_parent(want[i]) != host) {
        if (GtkWidget* old = gtk_widget_get_parent(want[i]))
          gtk_container_remove(GTK_CONTAINER(old), want[i]);
        gtk_container_add(GTK_CONTAINER(host), want[i]);
      }
      if (UI_IS_LAYOUT_BOX(host))
        reorderLayoutChild(host, want[i], int(i));
      else
        gtk_box_reorder_child(GTK_BOX(host), want[i], int(i));
    }
  }
  placed = want;
}

void Renderer::syncChildren(Node& n, RenderElement* e) {
  if (!n.host) return;
  auto kids = e->renderChildren();
  std::vector<GtkWidget*> outers, want;
  std::vector<std::vector<GtkWidget*>> slotWant(n.slotHosts.size());
  for (std::size_t i = 0; i < kids.size(); ++i) {
    // ensure() may grow the map; n stays valid (unordered_map keeps node addresses).
    GtkWidget* w = ensure(kids[i]).outer;
    outers.push_back(w);
    std::string slot = n.slotHosts.empty() ? std::string() : e->renderWidget().slotName(i);
    auto host = std::find_if(n.slotHosts.begin(), n.slotHosts.end(), [&](const auto& h) {
      return std::find(h.slots.begin(), h.slots.end(), slot) != h.slots.end();
    });
    (host == n.slotHosts.end() ? want : slotWant[host - n.slotHosts.begin()]).push_back(w);
  }
  placeChildren(n.host, n.placed, want);
  for (std::size_t h = 0; h < n.slotHosts.size(); ++h)
    placeChildren(n.slotHosts[h].box, n.slotHosts[h].placed, slotWant[h]);
  for (std::size_t i = 0; i < kids.size(); ++i) pack(n, e, kids[i], outers[i], i);
}

void Renderer::pack(const Node& parent, RenderElement* parentEl, RenderElement* child, GtkWidget* w,
                    std::size_t index) {
  if (auto* flex = parentEl->propsAs<FlexProps>()) {
    bool horizontal = flex->direction == Axis::horizontal;
    GtkAlign cross = crossAlign(flex->crossAxisAlignment);
    bool grows = false;
    if (auto* f = child->propsAs<FlexibleProps>()) {
      grows = f->flex > 0;
      setFlexChild(parent.host, w, std::max(0, f->flex), f->fit == FlexFit::tight);
    } else {
      setFlexChild(parent.host, w, 0, false);
    }
    if (horizontal) {
      gtk_widget_set_valign(w, cross);
      gtk_widget_set_hexpand(w, grows);
      if (grows && flex->mainAxisAlignment == MainAxisAlignment::center)
        gtk_widget_set_halign(parent.host, GTK_ALIGN_FILL);
    } else {
      gtk_widget_set_halign(w, cross);
      gtk_widget_set_vexpand(w, grows);
      if (grows && flex->mainAxisAlignment == MainAxisAlignment::center)
        gtk_widget_set_valign(parent.host, GTK_ALIGN_FILL);
    }
  } else if (auto* a = parentEl->propsAs<AlignProps>()) {
    gtk_widget_set_halign(w, alignFor(a->alignment.x));
    gtk_widget_set_valign(w, alignFor(a->alignment.y));
    gtk_widget_set_hexpand(parent.host, TRUE);
    gtk_widget_set_vexpand(parent.host, TRUE);
  } else if (auto* c = parentEl->propsAs<ContainerProps>(); c && c->alignment) {
    gtk_widget_set_halign(w, alignFor(c->alignment->x));
    gtk_widget_set_valign(w, alignFor(c->alignment->y));
  } else if (parentEl->propsAs<StackProps>()) {
    std::optional<StackPlacement> placement;
    if (auto* pos = child->propsAs<PositionedProps>())
      placement =
          StackPlacement{pos->left, pos->top, pos->right, pos->bottom, pos->width, pos->height};
    setStackPlacement(parent.host, w, placement);
  } else if (parentEl->propsAs<ScaffoldPrimitiveProps>()) {
    std::string slot = parentEl->renderWidget().slotName(index);
    // Children are indexed by render order; the body is the one that grows.
    if (slot == "body") gtk_widget_set_vexpand(w, TRUE);
    if (slot == "floatingActionButton") {
      gtk_widget_set_halign(w, GTK_ALIGN_END);
      gtk_widget_set_margin_end(w, 16);
      gtk_widget_set_margin_bottom(w, 16);
    }
  } else if (parentEl->propsAs<AppBarPrimitiveProps>()) {
    if (parentEl->renderWidget().slotName(index) == "title") gtk_widget_set_hexpand(w, TRUE);
    gtk_widget_set_valign(w, GTK_ALIGN_CENTER);
  } else if (auto* tabs = parentEl->propsAs<TabBarPrimitiveProps>()) {
    // The selected tab carries the indicator; tabs are the children, one detector each.
    std::string selected = css_.classFor(
        "", "border-bottom: 2px solid " + rgba(tabs->indicatorColor) + "; padding: 12px;" +
                (tabs->labelColor ? "color: " + rgba(*tabs->labelColor) + ";" : ""));
    std::string plain = css_.classFor("", "border-bottom: 2px solid transparent; padding: 12px;");
    // A detector's event box draws nothing; its inner box shows the indicator.
    Node& tab = nodes_.at(child->id());
    setClass(tab.host ? tab.host : w, tab.hostCssClass,
             int(index) == tabs->index ? selected : plain);
  } else if (parentEl->propsAs<TabBarViewPrimitiveProps>()) {
    gtk_widget_set_vexpand(w, TRUE);
  } else if (parent.kind == "Dialog") {
    std::string slot = parentEl->renderWidget().slotName(index);
    if (slot.rfind("action", 0) == 0) gtk_widget_set_halign(w, GTK_ALIGN_END);
  }
}

}  // namespace ui::render_gtk
