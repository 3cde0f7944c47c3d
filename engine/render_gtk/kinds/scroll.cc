// Scroll views and lazy lists: scrolled windows whose adjustments and scroll controllers follow
// each other.
#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/render_gtk/kinds/kinds.h"
#include "engine/render_gtk/layout_box.h"
#include "engine/render_gtk/native_helpers.h"
#include "engine/render_gtk/renderer.h"
#include "engine/widgets/page_view.h"
#include "engine/widgets/scroll.h"

namespace ui::render_gtk {
namespace {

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

// A scrolled window's adjustment along the axis it scrolls.
GtkAdjustment* scrollAdjustment(GtkWidget* scrolled, Axis axis) {
  auto* sw = GTK_SCROLLED_WINDOW(scrolled);
  return axis == Axis::horizontal ? gtk_scrolled_window_get_hadjustment(sw)
                                  : gtk_scrolled_window_get_vadjustment(sw);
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

// Scroll views and lists take all the room they are given.
GtkWidget* newScrolledWindow() {
  GtkWidget* w = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_widget_set_vexpand(w, TRUE);
  gtk_widget_set_hexpand(w, TRUE);
  return w;
}

void createScrollView(KindContext&, NativeNode& n, RenderElement*) {
  n.outer = newScrolledWindow();
  n.host = newBox();
  gtk_container_add(GTK_CONTAINER(n.outer), n.host);
}

void updateScrollView(KindContext& cx, NativeNode& n, RenderElement* e,
                      const SingleChildScrollViewProps& p) {
  setScrollAxis(n.outer, n.host, p.scrollDirection, p.padding);
  // Without this the view asks only its minimum along the axis it scrolls.
  bool horizontal = p.scrollDirection == Axis::horizontal;
  auto* sw = GTK_SCROLLED_WINDOW(n.outer);
  gtk_scrolled_window_set_propagate_natural_width(sw, horizontal);
  gtk_scrolled_window_set_propagate_natural_height(sw, !horizontal);
  cx.watchScrollController(n, e->id(), scrollAdjustment(n.outer, p.scrollDirection), p.controller);
}

// The built rows between room for those before and after them.
void createListView(KindContext&, NativeNode& n, RenderElement*) {
  n.outer = newScrolledWindow();
  n.host = newBox();
  GtkWidget* column = newBox();
  n.before = newBox();
  n.after = newBox();
  gtk_container_add(GTK_CONTAINER(column), n.before);
  gtk_container_add(GTK_CONTAINER(column), n.host);
  gtk_container_add(GTK_CONTAINER(column), n.after);
  gtk_container_add(GTK_CONTAINER(n.outer), column);
}

void updateListView(KindContext& cx, NativeNode& n, RenderElement* e, const ListViewProps& p) {
  setScrollAxis(n.outer, n.host, p.scrollDirection, p.padding);
  if (auto* list = dynamic_cast<LazyListElement*>(e)) {
    // Rows outside the built range stand as space, so the scroll range is the whole list's.
    auto [first, last] = list->builtRange();
    int count = p.itemBuilder ? p.itemCount : int(p.children.size());
    int before = int(std::lround(first * p.itemExtent));
    int after = int(std::lround(std::max(0, count - last) * p.itemExtent));
    if (p.scrollDirection == Axis::horizontal) {
      gtk_orientable_set_orientation(GTK_ORIENTABLE(gtk_widget_get_parent(n.host)),
                                     GTK_ORIENTATION_HORIZONTAL);
      gtk_widget_set_size_request(n.before, before, -1);
      gtk_widget_set_size_request(n.after, after, -1);
    } else {
      gtk_widget_set_size_request(n.before, -1, before);
      gtk_widget_set_size_request(n.after, -1, after);
    }
    GtkAdjustment* adj = scrollAdjustment(n.outer, p.scrollDirection);
    if (!n.listWatched) {
      n.listWatched = true;
      n.handlers.push_back(
          connectHook(adj, "value-changed", onListScrolled, hook(cx.renderer(), e->id())));
      n.handlers.push_back(
          connectHook(adj, "changed", onListScrolled, hook(cx.renderer(), e->id())));
    }
    moveAdjustment(adj, list->controller());
  }
}

// Each page as large as the view, at its distance from the page shown; the view clips them.
void placePages(Renderer* r, RenderElement* e, GtkWidget* box) {
  auto* p = e->propsAs<PageViewPrimitiveProps>();
  if (!p) return;
  const bool h = p->scrollDirection == Axis::horizontal;
  const double extent =
      h ? gtk_widget_get_allocated_width(box) : gtk_widget_get_allocated_height(box);
  if (p->controller) p->controller->setViewportExtent(extent);
  auto kids = e->renderChildren();
  for (std::size_t i = 0; i < kids.size(); ++i) {
    GtkWidget* w = r->widgetFor(kids[i]->id());
    if (!w) continue;
    double at = ((i < p->indexes.size() ? p->indexes[i] : int(i)) - p->page) * extent;
    setStackPlacement(box, w,
                      h ? StackPlacement{.left = at, .top = 0, .right = -at, .bottom = 0}
                        : StackPlacement{.left = 0, .top = at, .right = 0, .bottom = -at});
  }
}

// A new size moves the pages to match (placements equal to the last change nothing).
void onPagesAllocated(GtkWidget* box, GdkRectangle*, gpointer data) {
  auto* h = static_cast<Hook*>(data);
  if (auto* e = elementOf(h)) placePages(h->renderer, e, box);
}

void createPageView(KindContext& cx, NativeNode& n, RenderElement* e) {
  n.outer = n.host = newStackBox();
  setStackLayout(n.host, {.expand = true, .clip = true});
  gtk_widget_set_hexpand(n.outer, TRUE);
  gtk_widget_set_vexpand(n.outer, TRUE);
  n.handlers.push_back(
      connectHook(n.host, "size-allocate", onPagesAllocated, hook(cx.renderer(), e->id())));
}

void updatePageView(KindContext& cx, NativeNode& n, RenderElement* e) {
  placePages(cx.renderer(), e, n.host);
}

void packPage(KindContext& cx, const NativeNode& parent, RenderElement* parentEl, RenderElement*,
              GtkWidget* w, std::size_t) {
  // A page's content aligns within the whole page, as it would in a tab view's.
  gtk_widget_set_hexpand(w, TRUE);
  gtk_widget_set_vexpand(w, TRUE);
  placePages(cx.renderer(), parentEl, parent.host);
}

}  // namespace

void addScrollKinds(KindTable& t) {
  t["PageView"] = {.create = createPageView, .update = updatePageView, .pack = packPage};
  t["ScrollView"] = {.create = createScrollView,
                     .update = withProps<SingleChildScrollViewProps, updateScrollView>};
  t["ListView"] = {.create = createListView, .update = withProps<ListViewProps, updateListView>};
}

}  // namespace ui::render_gtk
