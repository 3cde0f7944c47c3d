/*
 * Keeps a tree of GTK widgets in step with the binding's render elements. Once per frame,
 * applyFrameChanges() takes the binding's changes, releases removed nodes, updates the changed
 * ones, and then places the root widgets in the host; ensure() and syncChildren() call each other
 * to build missing subtrees on the way. The nodes are kept by element id in nodes_, and each holds
 * its own reference to its outer widget. While syncing_ is above zero the renderer itself is
 * writing, and scroll callbacks return without acting. CSS classes gather during the frame and are
 * loaded together at its end.
 */
#include "engine/render_gtk/renderer.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "engine/core/element.h"
#include "engine/layout/icon_fonts.h"
#include "engine/render_gtk/kinds/kinds.h"
#include "engine/render_gtk/layout_box.h"
#include "engine/render_gtk/native_helpers.h"

namespace ui::render_gtk {
namespace {

void onScrollViewAdjusted(GtkAdjustment* adj, gpointer data) {
  auto* h = static_cast<Hook*>(data);
  if (!h->renderer->syncing()) h->renderer->scrollViewAdjusted(h->id, adj);
}

// Puts want into host in order, the children of a box or a layout box.
void placeInBox(GtkWidget* host, const std::vector<GtkWidget*>& want) {
  // Going from front to back leaves places 0 to i-1 final before i is set. With A B C in the host
  // and C A B wanted, the first step moves C to the front and the other two change nothing.
  for (std::size_t i = 0; i < want.size(); ++i) {
    // GTK refuses to add a widget that still has a parent, so one coming from another host is
    // detached first.
    if (gtk_widget_get_parent(want[i]) != host) {
      detach(want[i]);
      gtk_container_add(GTK_CONTAINER(host), want[i]);
    }
    if (UI_IS_LAYOUT_BOX(host))
      reorderLayoutChild(host, want[i], int(i));
    else
      gtk_box_reorder_child(GTK_BOX(host), want[i], int(i));
  }
}

// Takes out of host the placed widgets it no longer wants and puts want into it in order.
void placeChildren(GtkWidget* host, std::vector<GtkWidget*>& placed,
                   const std::vector<GtkWidget*>& want,
                   void (*place)(GtkWidget*, const std::vector<GtkWidget*>&) = placeInBox) {
  // The shortcut trusts placed to match what the host holds, which is why release() also clears
  // dead widgets from these lists.
  if (placed == want) return;
  // With A B C placed and C A wanted, just B is removed here. The parent test skips a widget that
  // another host has taken since.
  for (GtkWidget* w : placed)
    if (std::find(want.begin(), want.end(), w) == want.end() && gtk_widget_get_parent(w) == host)
      gtk_container_remove(GTK_CONTAINER(host), w);
  place(host, want);
  placed = want;
}

}  // namespace

CssClasses::~CssClasses() {
  if (provider_) {
    if (GdkScreen* screen = gdk_screen_get_default())
      gtk_style_context_remove_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider_));
    g_object_unref(provider_);
  }
}

// Equal prefix and body give the same class, so widgets with the same style share one rule. The
// first call with an empty prefix and "color: red;" returns "ui-s1" and adds ".ui-s1 {color:
// red;}" to the sheet. An empty body yields an empty name and no rule. The rule takes effect at
// the next flush().
std::string CssClasses::classFor(const std::string& selectorPrefix, const std::string& body) {
  if (body.empty()) return {};
  std::string key = selectorPrefix + "{" + body;
  auto it = classes_.find(key);
  if (it != classes_.end()) return it->second;
  // The count can serve as the number because entries are added to classes_ and not taken out, so
  // no name comes up twice.
  std::string name = "ui-s" + std::to_string(classes_.size() + 1);
  classes_.emplace(key, name);
  sheet_ += selectorPrefix + "." + name + " {" + body + "}\n";
  dirty_ = true;
  return name;
}

// Loading replaces all that the provider held before, so the whole sheet is passed each time and
// not just the new rules.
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
  // This reference keeps the host valid up to the end of the destructor, which still takes widgets
  // out of it.
  g_object_ref(host_);
  if (GtkSettings* s = gtk_settings_get_default())
    for (const char* prop : {"notify::gtk-application-prefer-dark-theme", "notify::gtk-theme-name"})
      settingsHandlers_.push_back(
          g_signal_connect(s, prop, G_CALLBACK(onDesktopThemeChanged), this));
  if (!registerFonts())
    std::fprintf(stderr, "Renderer: fonts missing; text or icons fall back to others\n");
  binding_.setEnsureVisibleHandler([this](const Element& e) { return ensureVisible(e); });
}

Renderer::~Renderer() {
  // The handler captured this, so it has to go before the renderer does.
  binding_.setEnsureVisibleHandler(nullptr);
  if (GtkSettings* s = gtk_settings_get_default())
    for (gulong h : settingsHandlers_) g_signal_handler_disconnect(s, h);
  // Gives the host and the toplevel an empty class and drops the reference to the toplevel, so it
  // must run while host_ is still held.
  applyWindowTheme(nullptr);
  for (GtkWidget* w : rootPlaced_)
    if (gtk_widget_get_parent(w) == host_) gtk_container_remove(GTK_CONTAINER(host_), w);
  // All handlers first: dropping a parent's last reference destroys its children.
  for (auto& [id, n] : nodes_) disconnect(n);
  for (auto& [id, n] : nodes_) g_object_unref(n.outer);
  g_object_unref(host_);
}

// Ties a native adjustment to a controller in both directions. The signal hooks carry the node's
// id and look the controller up when they fire, so changing the controller on the same adjustment
// replaces the listener but needs no new signal connections.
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
    // The listener captures a raw pointer because a shared one, stored in the controller's own
    // listener list, would keep the controller alive. The node's shared pointer outlasts the
    // listener, which is removed before that pointer is replaced or reset.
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
  // Runs on every call with a controller, even when neither it nor the adjustment changed, so the
  // native view takes the controller's current position again.
  if (controller) moveAdjustment(adj, *controller);
}

bool Renderer::ensureVisible(const Element& e) {
  // The nearest primitive at or below e has the native widget.
  const Element* at = &e;
  // Goes down through first children, and ends with null if that path holds no primitive.
  while (at && !dynamic_cast<const RenderElement*>(at)) {
    const Element* next = nullptr;
    at->visitChildren([&](Element& c) {
      if (!next) next = &c;
    });
    at = next;
  }
  GtkWidget* target = at ? widgetFor(static_cast<const RenderElement*>(at)->id()) : nullptr;
  // A widget that is not mapped is not on screen, so there is nothing to scroll to.
  if (!target || !gtk_widget_get_mapped(target)) return false;
  const int width = gtk_widget_get_allocated_width(target);
  const int height = gtk_widget_get_allocated_height(target);
  bool moved = false;
  // Every scrolled window above the target is handled, from the innermost outwards, since each one
  // may be hiding it.
  for (GtkWidget* w = gtk_widget_get_parent(target); w; w = gtk_widget_get_parent(w)) {
    if (!GTK_IS_SCROLLED_WINDOW(w)) continue;
    int x = 0, y = 0;
    if (!gtk_widget_translate_coordinates(target, w, 0, 0, &x, &y)) continue;
    auto* sw = GTK_SCROLLED_WINDOW(w);
    // The least move that shows it whole, or its start edge when it is longer than the view.
    auto bring = [&](GtkAdjustment* adj, int start, int extent) {
      double view = gtk_adjustment_get_page_size(adj);
      double by = 0;
      // With a view of 100, a target at 150 of length 40 moves by min(150, 90) = 90, so its end
      // meets the view's end. One at 30 of length 200 moves by min(30, 130) = 30, so its start
      // meets the view's start. One at -20 moves back by 20.
      if (start < 0)
        by = start;
      else if (start + extent > view)
        by = std::min<double>(start, start + extent - view);
      if (by == 0) return;
      gtk_adjustment_set_value(adj, gtk_adjustment_get_value(adj) + by);
      moved = true;
    };
    bring(gtk_scrolled_window_get_vadjustment(sw), y, height);
    bring(gtk_scrolled_window_get_hadjustment(sw), x, width);
  }
  return moved;
}

void Renderer::scrollViewAdjusted(std::uint64_t id, GtkAdjustment* adj) {
  // Looked up by id, so a signal for a node that is gone or has no controller does nothing.
  auto it = nodes_.find(id);
  if (it == nodes_.end() || !it->second.scrollController) return;
  // Its own notifications must not write the old offset back into the adjustment.
  ++syncing_;
  followAdjustment(*it->second.scrollController, adj);
  --syncing_;
}

// Outlines of drop-down fields: the app theme's, else the light default.
Color Renderer::outlineColour() const {
  return windowTheme_ ? windowTheme_->colorScheme.outline : ColorScheme{}.outline;
}

// Must run while the node still holds its widget, since both the handlers and the tick callback
// are removed from live objects. The fields it resets make a second call harmless.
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

// Collects the topmost primitives of the element tree in visiting order. If asked, it also reports
// the first theme met on the way, or null. That pointer leads into the widget that holds the
// theme, so applyWindowTheme() stores a copy.
std::vector<RenderElement*> Renderer::rootPrimitives(const ThemeData** theme) const {
  std::vector<RenderElement*> out;
  if (theme) *theme = nullptr;
  Element* root = binding_.rootElement();
  if (!root) return out;
  std::function<void(Element&)> walk = [&](Element& e) {
    // Stops at a primitive, because what lies below it is placed by syncChildren().
    if (auto* r = dynamic_cast<RenderElement*>(&e)) {
      out.push_back(r);
      return;
    }
    // The first theme wins: where one theme encloses another above the primitives, the outer one
    // is the window's.
    if (theme && !*theme)
      if (auto* t = dynamic_cast<const InheritedValue<ThemeData>*>(e.widget().get()))
        *theme = &t->value();
    e.visitChildren(walk);
  };
  walk(*root);
  return out;
}

// Returns true just when the theme differs by value from the stored one, which tells
// applyFrameChanges() to redraw the kinds that depend on it.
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
  // The renderer holds a reference to the window it styled, so the old one can still be given an
  // empty class after the host has moved or the theme is gone.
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
  // "Adwaita-dark" becomes "Adwaita" and counts as dark. The name must be longer than the suffix,
  // so cutting it cannot leave an empty name.
  bool namedDark = theme.size() > kDark.size() &&
                   g_ascii_strcasecmp(theme.c_str() + theme.size() - kDark.size(), "-dark") == 0;
  if (namedDark) theme.resize(theme.size() - kDark.size());
  GtkCssProvider* want = nullptr;
  if (windowTheme_) {
    bool dark = windowTheme_->brightness == Brightness::dark;
    // A provider is needed just where app and desktop differ. A dark app on plain "Adwaita" loads
    // its dark variant, a light app on "Adwaita-dark" loads plain "Adwaita", and a dark app on a
    // dark desktop loads nothing.
    if (dark != (preferDark || namedDark))
      want = gtk_css_provider_get_named(theme.c_str(), dark ? "dark" : nullptr);
  }
  // GTK owns and caches named providers, so comparing pointers shows whether the variant changed,
  // and a reference is taken below to keep it.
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

// Works from the stored window theme, so a desktop change takes effect without waiting for a
// frame.
void Renderer::onDesktopThemeChanged(GObject*, GParamSpec*, gpointer self) {
  static_cast<Renderer*>(self)->applyNativeVariant();
}

void Renderer::applyFrameChanges() {
  FrameChanges changes = binding_.takeFrameChanges();
  ++syncing_;
  // Goes first so that the updates below work on hosts and lists free of removed widgets.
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
  // Comes before the roots are ensured, so new ones see the new colours. Nodes created by the
  // update loop above are already in nodes_ and are updated again here if their kind follows the
  // theme.
  if (applyWindowTheme(theme)) {
    // Kinds drawn in the window theme's colours (a drop-down's outline) take the new ones.
    for (auto& [id, n] : nodes_)
      if (n.kind->followsWindowTheme)
        if (RenderElement* e = binding_.buildOwner().renderById(id)) update(n, e);
  }
  for (RenderElement* r : roots) {
    GtkWidget* w = ensure(r).outer;
    gtk_widget_set_hexpand(w, TRUE);
    gtk_widget_set_vexpand(w, TRUE);
    want.push_back(w);
  }
  placeChildren(host_, rootPlaced_, want);
  // A focus request waits until the widgets are placed, because focus needs a toplevel above the
  // field. The exchange clears the request, so it is tried once and dropped if the widget is not
  // in a window.
  if (GtkWidget* placed = widgetFor(std::exchange(focusWhenPlaced_, 0))) {
    GtkWidget* field = focusTargetOf(placed);
    if (gtk_widget_is_toplevel(gtk_widget_get_toplevel(field))) gtk_widget_grab_focus(field);
  }
  // Loaded after all updates, so a frame that adds many classes parses the sheet once.
  css_.flush();
  --syncing_;
}

void Renderer::release(const std::vector<std::uint64_t>& ids) {
  std::unordered_set<GtkWidget*> gone;
  for (std::uint64_t id : ids) {
    auto it = nodes_.find(id);
    if (it == nodes_.end()) continue;
    GtkWidget* w = it->second.outer;
    // The node's own reference keeps the widget alive when its parent lets go of it, so
    // disconnect() can still use it.
    if (GtkWidget* parent = gtk_widget_get_parent(w))
      gtk_container_remove(GTK_CONTAINER(parent), w);
    disconnect(it->second);
    // From here on the pointer serves just as a key to compare with, and is not followed after the
    // unref.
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

// Returns the element's node, building it and its whole subtree on first use. Existing nodes come
// back unchanged; bringing them up to date is left to applyFrameChanges().
Renderer::Node& Renderer::ensure(RenderElement* e) {
  auto it = nodes_.find(e->id());
  if (it != nodes_.end()) return it->second;
  Node& n = nodes_[e->id()];
  n.kind = &adapterFor(e->kind());
  KindContext cx(*this);
  n.kind->create(cx, n, e);
  // Turns the new widget's floating reference into one the node owns, which release() or the
  // destructor gives back.
  g_object_ref_sink(n.outer);
  gtk_widget_show(n.outer);
  // Running update() straight after create lets both new and changed elements get their properties
  // through the same path.
  update(n, e);
  syncChildren(n, e);
  return n;
}

void Renderer::update(Node& n, RenderElement* e) {
  KindContext cx(*this);
  if (n.kind->update) n.kind->update(cx, n, e);
  if (n.host) gtk_widget_set_visible(n.host, !e->renderWidget().hidesChildren());
}

// Sorts the children's widgets into the main host and the slot hosts, then places each group.
// Kinds without a host have nothing to place.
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
    // A child whose slot no host lists goes to the main host. If one slot host lists "title",
    // children in slots "title" and "body" end up in that host and in the main one.
    auto host = std::find_if(n.slotHosts.begin(), n.slotHosts.end(), [&](const auto& h) {
      return std::find(h.slots.begin(), h.slots.end(), slot) != h.slots.end();
    });
    (host == n.slotHosts.end() ? want : slotWant[host - n.slotHosts.begin()]).push_back(w);
  }
  placeChildren(n.host, n.placed, want, n.kind->place ? n.kind->place : placeInBox);
  // Slot boxes come after the main host. A child moving from a slot to the main host under
  // placeInBox already has its new parent by now, so the parent test in placeChildren() leaves it
  // there.
  for (std::size_t h = 0; h < n.slotHosts.size(); ++h)
    placeChildren(n.slotHosts[h].box, n.slotHosts[h].placed, slotWant[h]);
  if (!n.kind->pack) return;
  KindContext cx(*this);
  // Runs for each child on every sync, even when placeChildren() found the order unchanged, so
  // packing that depends on a child's properties stays current.
  for (std::size_t i = 0; i < kids.size(); ++i) n.kind->pack(cx, n, e, kids[i], outers[i], i);
}

std::string KindContext::classFor(const std::string& selectorPrefix,
                                  const std::string& body) const {
  return renderer_.css_.classFor(selectorPrefix, body);
}

Color KindContext::outlineColour() const {
  return renderer_.outlineColour();
}

// Holds one id, so a later request in the same frame replaces an earlier one.
void KindContext::focusWhenPlaced(std::uint64_t id) const {
  renderer_.focusWhenPlaced_ = id;
}

void KindContext::watchScrollController(NativeNode& n, std::uint64_t id, GtkAdjustment* adj,
                                        const std::shared_ptr<ScrollController>& controller) const {
  renderer_.watchScrollController(n, id, adj, controller);
}

// The id must have a node, as at() throws for an unknown one. ensure() enters the node in the map
// before it calls create, so a kind can already find it there.
NativeNode& KindContext::node(std::uint64_t id) const {
  return renderer_.nodes_.at(id);
}

}  // namespace ui::render_gtk
