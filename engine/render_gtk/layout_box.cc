#include "engine/render_gtk/layout_box.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using ui::render_gtk::FlexLayout;
using ui::render_gtk::StackLayout;
using ui::render_gtk::StackPlacement;
using ui::render_gtk::WrapAlign;
using ui::render_gtk::WrapLayout;

struct Child {
  GtkWidget* widget;
  std::optional<StackPlacement> placement;
  int flex = 0;
  bool tight = false;
};

enum class Mode { stack, wrap, flex };

struct Layout {
  Mode mode = Mode::stack;
  StackLayout stack;
  WrapLayout flow;
  FlexLayout line;
  std::vector<Child> children;  // paint order
};

}  // namespace

struct _UiLayoutBox {
  GtkContainer parent_instance;
  Layout* layout;
};

G_DEFINE_TYPE(UiLayoutBox, ui_layout_box, GTK_TYPE_CONTAINER)

namespace {

Layout& of(GtkWidget* w) {
  return *UI_LAYOUT_BOX(w)->layout;
}

struct Span {
  int min = 0, nat = 0;
};

// A child's size along one axis, for a given size along the other when forOther >= 0.
Span measure(GtkWidget* w, bool horizontal, int forOther = -1) {
  Span s;
  if (horizontal && forOther < 0)
    gtk_widget_get_preferred_width(w, &s.min, &s.nat);
  else if (horizontal)
    gtk_widget_get_preferred_width_for_height(w, forOther, &s.min, &s.nat);
  else if (forOther < 0)
    gtk_widget_get_preferred_height(w, &s.min, &s.nat);
  else
    gtk_widget_get_preferred_height_for_width(w, forOther, &s.min, &s.nat);
  return s;
}

int px(double v) {
  return int(std::lround(v));
}

std::vector<Child> visible(GtkWidget* box) {
  std::vector<Child> out;
  for (const Child& c : of(box).children)
    if (gtk_widget_get_visible(c.widget)) out.push_back(c);
  return out;
}

// ---- Stack --------------------------------------------------------------------------------------

// Where a child goes along one axis of a stack `extent` long: its offset and length.
struct Placed {
  int offset = 0, length = 0;
};

// A placement's edges and size along one axis.
struct Edges {
  std::optional<double> start, end, fixed;
};
Edges edgesOn(const StackPlacement& p, bool horizontal) {
  return horizontal ? Edges{p.left, p.right, p.width} : Edges{p.top, p.bottom, p.height};
}

Placed placeOnAxis(const StackLayout& s, const std::optional<StackPlacement>& p, bool horizontal,
                   Span size, int extent) {
  double align = horizontal ? s.alignX : s.alignY;
  auto [start, end, fixed] = p ? edgesOn(*p, horizontal) : Edges{};
  Placed out;
  if (start && end)
    out.length = std::max(size.min, extent - px(*start) - px(*end));
  else if (fixed)
    out.length = std::max(size.min, px(*fixed));
  else if (!p && s.expand)
    out.length = std::max(size.min, extent);
  else
    out.length = std::max(size.min, std::min(size.nat, extent));
  if (start)
    out.offset = px(*start);
  else if (end)
    out.offset = extent - px(*end) - out.length;
  else
    out.offset = px((extent - out.length) * (align + 1) / 2);
  return out;
}

// How much of the axis the stack needs: unplaced children size it; placed ones add their
// natural reach so that a stack of placed children alone still shows them.
Span stackAxis(GtkWidget* box, bool horizontal, int forOther) {
  Span out;
  for (const Child& c : visible(box)) {
    Span size = measure(c.widget, horizontal, forOther);
    if (!c.placement) {
      out.min = std::max(out.min, size.min);
      out.nat = std::max(out.nat, size.nat);
      continue;
    }
    auto [start, end, fixed] = edgesOn(*c.placement, horizontal);
    int length = fixed ? std::max(size.min, px(*fixed)) : start && end ? size.min : size.nat;
    out.nat = std::max(out.nat, px(start.value_or(0)) + length + px(end.value_or(0)));
  }
  out.nat = std::max(out.nat, out.min);
  return out;
}

void stackAllocate(GtkWidget* box, const GtkAllocation& a) {
  for (const Child& c : visible(box)) {
    // An unplaced child that expands (a page, a scaffold) fills the stack along that axis.
    StackLayout s = of(box).stack;
    bool fillX = !c.placement && gtk_widget_compute_expand(c.widget, GTK_ORIENTATION_HORIZONTAL);
    bool fillY = !c.placement && gtk_widget_compute_expand(c.widget, GTK_ORIENTATION_VERTICAL);
    s.expand = s.expand || fillX;
    Placed x = placeOnAxis(s, c.placement, true, measure(c.widget, true), a.width);
    s.expand = of(box).stack.expand || fillY;
    Placed y = placeOnAxis(s, c.placement, false, measure(c.widget, false, x.length), a.height);
    GtkAllocation ca{a.x + x.offset, a.y + y.offset, x.length, y.length};
    gtk_widget_size_allocate(c.widget, &ca);
  }
}

// Where free room goes along a line of n children: before the first and between each two.
void spread(WrapAlign alignment, double free, int n, double& lead, double& between) {
  switch (alignment) {
    case WrapAlign::start:
      break;
    case WrapAlign::end:
      lead = free;
      break;
    case WrapAlign::center:
      lead = free / 2;
      break;
    case WrapAlign::spaceBetween:
      between += n > 1 ? free / (n - 1) : 0;
      break;
    case WrapAlign::spaceAround:
      lead = free / n / 2;
      between += free / n;
      break;
    case WrapAlign::spaceEvenly:
      lead = free / (n + 1);
      between += free / (n + 1);
      break;
  }
}

// ---- Wrap ---------------------------------------------------------------------------------------

struct Item {
  GtkWidget* widget;
  int main, cross;
};
struct Run {
  std::vector<Item> items;
  int main = 0, cross = 0;
};

// The runs for a main-axis extent (negative: unlimited, one run).
std::vector<Run> runsFor(GtkWidget* box, int extent) {
  const WrapLayout& w = of(box).flow;
  bool horizontal = !w.vertical;
  int gap = px(w.spacing);
  std::vector<Run> runs;
  for (const Child& c : visible(box)) {
    Span size = measure(c.widget, horizontal);
    int main = extent < 0 ? size.nat : std::max(size.min, std::min(size.nat, extent));
    int cross = measure(c.widget, !horizontal, main).nat;
    if (runs.empty() ||
        (extent >= 0 && !runs.back().items.empty() && runs.back().main + gap + main > extent))
      runs.emplace_back();
    Run& run = runs.back();
    run.main += (run.items.empty() ? 0 : gap) + main;
    run.cross = std::max(run.cross, cross);
    run.items.push_back({c.widget, main, cross});
  }
  return runs;
}

int crossExtent(GtkWidget* box, const std::vector<Run>& runs) {
  int total = 0;
  for (const Run& r : runs) total += r.cross;
  if (!runs.empty()) total += px(of(box).flow.runSpacing) * int(runs.size() - 1);
  return total;
}

Span wrapMain(GtkWidget* box) {
  Span out;
  bool horizontal = !of(box).flow.vertical;
  for (const Child& c : visible(box))
    out.min = std::max(out.min, measure(c.widget, horizontal).min);
  for (const Run& r : runsFor(box, -1)) out.nat = std::max(out.nat, r.main);
  out.nat = std::max(out.nat, out.min);
  return out;
}

Span wrapCross(GtkWidget* box, int mainExtent) {
  int cross = crossExtent(box, runsFor(box, mainExtent));
  return {cross, cross};
}

void wrapAllocate(GtkWidget* box, const GtkAllocation& a) {
  const WrapLayout& w = of(box).flow;
  bool horizontal = !w.vertical;
  int extent = horizontal ? a.width : a.height;
  int crossAt = 0;
  for (const Run& run : runsFor(box, extent)) {
    int n = int(run.items.size());
    double free = std::max(0, extent - run.main);
    double lead = 0, between = w.spacing;
    spread(w.alignment, free, n, lead, between);
    double mainAt = lead;
    for (const Item& item : run.items) {
      GtkAllocation ca =
          horizontal ? GtkAllocation{a.x + px(mainAt), a.y + crossAt, item.main, item.cross}
                     : GtkAllocation{a.x + crossAt, a.y + px(mainAt), item.cross, item.main};
      gtk_widget_size_allocate(item.widget, &ca);
      mainAt += item.main + between;
    }
    crossAt += run.cross + px(w.runSpacing);
  }
}

// ---- Flex ---------------------------------------------------------------------------------------

// The line's main-axis length: fixed children at their own, flex children at the length that
// gives each of them at least its own in its share.
Span flexMain(GtkWidget* box, int forCross) {
  const FlexLayout& l = of(box).line;
  bool horizontal = !l.vertical;
  auto kids = visible(box);
  Span fixed;
  double minPerFlex = 0, natPerFlex = 0;
  int totalFlex = 0;
  for (const Child& c : kids) {
    Span s = measure(c.widget, horizontal, forCross);
    if (c.flex <= 0) {
      fixed.min += s.min;
      fixed.nat += s.nat;
      continue;
    }
    totalFlex += c.flex;
    minPerFlex = std::max(minPerFlex, double(s.min) / c.flex);
    natPerFlex = std::max(natPerFlex, double(s.nat) / c.flex);
  }
  int gaps = kids.empty() ? 0 : px(l.spacing) * int(kids.size() - 1);
  return {fixed.min + int(std::ceil(minPerFlex * totalFlex)) + gaps,
          fixed.nat + int(std::ceil(natPerFlex * totalFlex)) + gaps};
}

// Each visible child's main-axis length in a line `extent` long.
std::vector<int> flexLengths(GtkWidget* box, const std::vector<Child>& kids, int extent,
                             int forCross) {
  const FlexLayout& l = of(box).line;
  bool horizontal = !l.vertical;
  std::vector<Span> sizes;
  int fixedMin = 0, fixedNat = 0, totalFlex = 0;
  for (const Child& c : kids) {
    sizes.push_back(measure(c.widget, horizontal, forCross));
    if (c.flex > 0) {
      totalFlex += c.flex;
    } else {
      fixedMin += sizes.back().min;
      fixedNat += sizes.back().nat;
    }
  }
  int room = extent - (kids.empty() ? 0 : px(l.spacing) * int(kids.size() - 1));
  // Fixed children shrink from natural towards their minimum when the line is short.
  double shrink = fixedNat > fixedMin && room < fixedNat
                      ? std::clamp(double(room - fixedMin) / (fixedNat - fixedMin), 0.0, 1.0)
                      : 1.0;
  std::vector<int> out;
  int fixedUsed = 0;
  for (std::size_t i = 0; i < kids.size(); ++i) {
    int len = kids[i].flex > 0 ? 0 : sizes[i].min + px((sizes[i].nat - sizes[i].min) * shrink);
    fixedUsed += len;
    out.push_back(len);
  }
  double perFlex = totalFlex > 0 ? std::max(0, room - fixedUsed) / double(totalFlex) : 0;
  for (std::size_t i = 0; i < kids.size(); ++i) {
    if (kids[i].flex <= 0) continue;
    int share = px(perFlex * kids[i].flex);
    out[i] = std::max(sizes[i].min, kids[i].tight ? share : std::min(sizes[i].nat, share));
  }
  return out;
}

Span flexCross(GtkWidget* box, int mainExtent) {
  bool horizontal = !of(box).line.vertical;
  auto kids = visible(box);
  if (mainExtent < 0) mainExtent = flexMain(box, -1).nat;
  std::vector<int> lengths = flexLengths(box, kids, mainExtent, -1);
  Span out;
  for (std::size_t i = 0; i < kids.size(); ++i) {
    Span s = measure(kids[i].widget, !horizontal, lengths[i]);
    out.min = std::max(out.min, s.min);
    out.nat = std::max(out.nat, s.nat);
  }
  return out;
}

void flexAllocate(GtkWidget* box, const GtkAllocation& a) {
  const FlexLayout& l = of(box).line;
  bool horizontal = !l.vertical;
  auto kids = visible(box);
  int extent = horizontal ? a.width : a.height;
  int cross = horizontal ? a.height : a.width;
  std::vector<int> lengths = flexLengths(box, kids, extent, horizontal ? -1 : cross);
  int used = kids.empty() ? 0 : px(l.spacing) * int(kids.size() - 1);
  for (int len : lengths) used += len;
  double lead = 0, between = l.spacing;
  if (!kids.empty())
    spread(l.alignment, std::max(0, extent - used), int(kids.size()), lead, between);
  double at = lead;
  for (std::size_t i = 0; i < kids.size(); ++i) {
    GtkAllocation ca = horizontal ? GtkAllocation{a.x + px(at), a.y, lengths[i], cross}
                                  : GtkAllocation{a.x, a.y + px(at), cross, lengths[i]};
    gtk_widget_size_allocate(kids[i].widget, &ca);
    at += lengths[i] + between;
  }
}

// ---- GtkWidget and GtkContainer -----------------------------------------------------------------

GtkSizeRequestMode requestMode(GtkWidget* w) {
  return of(w).mode == Mode::wrap && of(w).flow.vertical ? GTK_SIZE_REQUEST_WIDTH_FOR_HEIGHT
                                                         : GTK_SIZE_REQUEST_HEIGHT_FOR_WIDTH;
}

// Size along `horizontal` for a given other size (negative: none).
Span preferred(GtkWidget* w, bool horizontal, int forOther) {
  const Layout& l = of(w);
  if (l.mode == Mode::flex) {
    bool mainIsThis = horizontal != l.line.vertical;
    if (mainIsThis) return flexMain(w, horizontal ? -1 : forOther);
    return flexCross(w, forOther);
  }
  if (l.mode == Mode::stack) {
    if (forOther < 0 && !horizontal) {
      // Height for the natural width, as GTK asks before any width is known.
      forOther = stackAxis(w, true, -1).nat;
    }
    return stackAxis(w, horizontal, horizontal ? -1 : forOther);
  }
  bool mainIsThis = horizontal != l.flow.vertical;
  if (mainIsThis) return wrapMain(w);
  return wrapCross(w, forOther < 0 ? wrapMain(w).nat : forOther);
}

void layoutBoxPreferredWidth(GtkWidget* w, gint* min, gint* nat) {
  Span s = preferred(w, true, -1);
  *min = s.min;
  *nat = s.nat;
}
void layoutBoxPreferredHeight(GtkWidget* w, gint* min, gint* nat) {
  Span s = preferred(w, false, -1);
  *min = s.min;
  *nat = s.nat;
}
void layoutBoxPreferredHeightForWidth(GtkWidget* w, gint width, gint* min, gint* nat) {
  Span s = preferred(w, false, width);
  *min = s.min;
  *nat = s.nat;
}
void layoutBoxPreferredWidthForHeight(GtkWidget* w, gint height, gint* min, gint* nat) {
  Span s = preferred(w, true, height);
  *min = s.min;
  *nat = s.nat;
}

void layoutBoxSizeAllocate(GtkWidget* w, GtkAllocation* a) {
  gtk_widget_set_allocation(w, a);
  Mode mode = of(w).mode;
  if (mode == Mode::wrap)
    wrapAllocate(w, *a);
  else if (mode == Mode::flex)
    flexAllocate(w, *a);
  else
    stackAllocate(w, *a);
  GtkAllocation clip = *a;
  if (mode != Mode::stack || !of(w).stack.clip) {
    for (const Child& c : visible(w)) {
      GtkAllocation child;
      gtk_widget_get_clip(c.widget, &child);
      gdk_rectangle_union(&clip, &child, &clip);
    }
  }
  gtk_widget_set_clip(w, &clip);
}

gboolean layoutBoxDraw(GtkWidget* w, cairo_t* cr) {
  if (of(w).mode == Mode::stack && of(w).stack.clip) {
    cairo_rectangle(cr, 0, 0, gtk_widget_get_allocated_width(w),
                    gtk_widget_get_allocated_height(w));
    cairo_clip(cr);
  }
  return GTK_WIDGET_CLASS(ui_layout_box_parent_class)->draw(w, cr);
}

void add(GtkContainer* container, GtkWidget* child) {
  of(GTK_WIDGET(container)).children.push_back({child, std::nullopt, 0, false});
  gtk_widget_set_parent(child, GTK_WIDGET(container));
}

void remove(GtkContainer* container, GtkWidget* child) {
  auto& kids = of(GTK_WIDGET(container)).children;
  auto it =
      std::find_if(kids.begin(), kids.end(), [&](const Child& c) { return c.widget == child; });
  if (it == kids.end()) return;
  bool wasVisible = gtk_widget_get_visible(child);
  gtk_widget_unparent(child);
  kids.erase(it);
  if (wasVisible) gtk_widget_queue_resize(GTK_WIDGET(container));
}

void forall(GtkContainer* container, gboolean, GtkCallback callback, gpointer data) {
  // The callback may remove children (destroy does).
  std::vector<GtkWidget*> kids;
  for (const Child& c : of(GTK_WIDGET(container)).children) kids.push_back(c.widget);
  for (GtkWidget* k : kids) callback(k, data);
}

GType childType(GtkContainer*) {
  return GTK_TYPE_WIDGET;
}

void finalize(GObject* object) {
  delete UI_LAYOUT_BOX(object)->layout;
  G_OBJECT_CLASS(ui_layout_box_parent_class)->finalize(object);
}

GtkWidget* newBox(Mode mode) {
  GtkWidget* w = GTK_WIDGET(g_object_new(UI_TYPE_LAYOUT_BOX, nullptr));
  of(w).mode = mode;
  return w;
}

}  // namespace

static void ui_layout_box_class_init(UiLayoutBoxClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = finalize;
  GtkWidgetClass* widget = GTK_WIDGET_CLASS(klass);
  widget->get_request_mode = requestMode;
  widget->get_preferred_width = layoutBoxPreferredWidth;
  widget->get_preferred_height = layoutBoxPreferredHeight;
  widget->get_preferred_height_for_width = layoutBoxPreferredHeightForWidth;
  widget->get_preferred_width_for_height = layoutBoxPreferredWidthForHeight;
  widget->size_allocate = layoutBoxSizeAllocate;
  widget->draw = layoutBoxDraw;
  GtkContainerClass* container = GTK_CONTAINER_CLASS(klass);
  container->add = add;
  container->remove = remove;
  container->forall = forall;
  container->child_type = childType;
}

static void ui_layout_box_init(UiLayoutBox* self) {
  self->layout = new Layout;
  gtk_widget_set_has_window(GTK_WIDGET(self), FALSE);
}

namespace ui::render_gtk {

GtkWidget* newStackBox() {
  return newBox(Mode::stack);
}

GtkWidget* newWrapBox() {
  return newBox(Mode::wrap);
}

GtkWidget* newFlexBox() {
  return newBox(Mode::flex);
}

void setFlexLayout(GtkWidget* box, const FlexLayout& layout) {
  if (of(box).line == layout) return;
  of(box).line = layout;
  gtk_widget_queue_resize(box);
}

void setFlexChild(GtkWidget* box, GtkWidget* child, int flex, bool tight) {
  for (Child& c : of(box).children) {
    if (c.widget != child || (c.flex == flex && c.tight == tight)) continue;
    c.flex = flex;
    c.tight = tight;
    gtk_widget_queue_resize(box);
  }
}

void setStackLayout(GtkWidget* box, const StackLayout& layout) {
  if (of(box).stack == layout) return;
  of(box).stack = layout;
  gtk_widget_queue_resize(box);
}

void setStackPlacement(GtkWidget* box, GtkWidget* child,
                       const std::optional<StackPlacement>& placement) {
  for (Child& c : of(box).children) {
    if (c.widget != child || c.placement == placement) continue;
    c.placement = placement;
    gtk_widget_queue_resize(box);
  }
}

void setWrapLayout(GtkWidget* box, const WrapLayout& layout) {
  if (of(box).flow == layout) return;
  of(box).flow = layout;
  gtk_widget_queue_resize(box);
}

void reorderLayoutChild(GtkWidget* box, GtkWidget* child, int index) {
  auto& kids = of(box).children;
  auto it =
      std::find_if(kids.begin(), kids.end(), [&](const Child& c) { return c.widget == child; });
  if (it == kids.end()) return;
  int from = int(it - kids.begin());
  index = std::clamp(index, 0, int(kids.size()) - 1);
  if (from == index) return;
  Child moved = *it;
  kids.erase(it);
  kids.insert(kids.begin() + index, moved);
  gtk_widget_queue_resize(box);
}

}  // namespace ui::render_gtk
