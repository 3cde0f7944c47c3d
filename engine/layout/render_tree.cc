/*
 * Keeps a render box for each render element, found by the element's id, and runs layout, painting
 * and hit tests over the tree they form. A sync copies props into the boxes, asks for layout or
 * repaint where a value differs, and links the children in order; syncFrom reads the whole tree,
 * syncChanges what a frame changed. layout then sizes the boxes for a window, and the paint
 * methods draw with those sizes, so the order is sync, layout, paint. boxes_ owns the boxes while
 * their links are plain pointers, so links are undone before a box is destroyed.
 */
#include "engine/layout/render_tree.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string_view>

#include "engine/core/navigator.h"
#include "engine/core/overlay.h"
#include "engine/layout/animated_size_box.h"
#include "engine/layout/boxes.h"
#include "engine/layout/control_boxes.h"
#include "engine/layout/data_table_box.h"
#include "engine/layout/material_boxes.h"
#include "engine/layout/painting.h"
#include "engine/layout/paragraph.h"
#include "engine/layout/viewport.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/ink_well.h"
#include "engine/widgets/layout_builder.h"
#include "engine/widgets/menus.h"
#include "engine/widgets/page_view.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/segmented_button.h"
#include "engine/widgets/slider.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/tabs.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggles.h"
#include "engine/widgets/tooltip.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"

namespace ui {

namespace {

// Every root primitive fills the window.
class RenderWindowRoot : public RenderBox {
 public:
  const char* kindName() const override { return "Window"; }

 protected:
  // Each root gets the whole window at offset zero, so several roots lie on top of each other and
  // the last one paints above the rest.
  Size performLayout(const BoxConstraints& c) override {
    for (auto* ch : children()) {
      ch->layout(BoxConstraints::tight(c.biggest()));
      ch->setOffset({});
    }
    return c.biggest();
  }
};

// Primitives with no box of their own yet lay out like their first child.
class RenderPassThrough : public RenderBox {
 public:
  // Keeps the pointer and not a copy, so kind has to outlive the box, as a string literal does.
  explicit RenderPassThrough(const char* kind) : kind_(kind) {}
  const char* kindName() const override { return kind_; }

 private:
  const char* kind_;
};

// The overlay and routes' pages fill what they are given; later entries paint on top.
class RenderFill : public RenderBox {
 public:
  explicit RenderFill(const char* kind) : kind_(kind) {}
  const char* kindName() const override { return kind_; }

 protected:
  // Lets a change inside stop at this box instead of marking its ancestors. That holds because
  // performLayout below takes its size from the constraints and never from a child.
  bool sizedByConstraints() const override { return true; }
  Size performLayout(const BoxConstraints& c) override {
    // Both axes must be bounded to fill. With a width of at most 400 and an unbounded height the
    // box takes the smallest size on both axes, not 400 across.
    Size s = c.hasBoundedWidth() && c.hasBoundedHeight() ? c.biggest() : c.smallest();
    for (auto* ch : children()) {
      ch->layout(BoxConstraints::tight(s));
      ch->setOffset({});
    }
    return s;
  }

 private:
  const char* kind_;
};

MainAxisAlignment fromWrap(WrapAlignment a) {
  switch (a) {
    case WrapAlignment::start: return MainAxisAlignment::start;
    case WrapAlignment::end: return MainAxisAlignment::end;
    case WrapAlignment::center: return MainAxisAlignment::center;
    case WrapAlignment::spaceBetween: return MainAxisAlignment::spaceBetween;
    case WrapAlignment::spaceAround: return MainAxisAlignment::spaceAround;
    case WrapAlignment::spaceEvenly: return MainAxisAlignment::spaceEvenly;
  }
  // Reached by a value that no case names.
  return MainAxisAlignment::start;
}

// Assigns and asks for layout only when the value really changes.
template <typename T>
void set(RenderBox& box, T& field, const T& value) {
  if (field == value) return;
  field = value;
  box.markNeedsLayout();
}

// The same for a value the parent's layout reads.
template <typename T>
void setForParent(RenderBox& box, T& field, const T& value) {
  if (field == value) return;
  field = value;
  // Both calls are needed. The walk that starts at the box can end at the box itself, when its
  // constraints are tight, and would then never mark the parent whose layout reads the value.
  box.markNeedsLayout();
  box.markParentNeedsLayout();
}

// What makeBox can build. Several names may share one value: Overlay, page, TabBarView, dialog,
// bottomSheet and popup are all fill. A name the table lacks is other.
enum class Kind {
  other, flex, flexible, stack, positioned, align, padding, sizedBox, constrainedBox, container,
  wrap, clipRRect, opacity, transform, offstage, barrier, text, icon, customPaint, gesture,
  listener, listView, listItem, scrollView, fill, divider, scaffold, appBar, drawer, bottomBar,
  button, card, listTile, chip, toggle, progress, slider, textField, dropdown, dialog, sheet,
  snackBar, menu, tooltip, tabBar, segmented, image, error, ignorePointer, animatedSize,
  dataTableRow, pageView, layoutBuilder, inkWell, snackBarHost
};

// Compares the characters of the name, case included: "Dialog" gets the dialog's own box, while
// "dialog" is a route that fills what it is given. The table is built on the first call.
Kind kindByName(const char* kind) {
  static const std::unordered_map<std::string_view, Kind> kinds{
      {"Flex", Kind::flex},           {"Flexible", Kind::flexible},
      {"Stack", Kind::stack},         {"Positioned", Kind::positioned},
      {"Align", Kind::align},         {"Padding", Kind::padding},
      {"SizedBox", Kind::sizedBox},   {"ConstrainedBox", Kind::constrainedBox},
      {"Container", Kind::container}, {"Wrap", Kind::wrap},
      {"ClipRRect", Kind::clipRRect}, {"Opacity", Kind::opacity},
      {"Transform", Kind::transform}, {"Offstage", Kind::offstage},
      {"ModalBarrier", Kind::barrier}, {"Text", Kind::text},
      {"Icon", Kind::icon},           {"CustomPaint", Kind::customPaint},
      {"GestureDetector", Kind::gesture}, {"Listener", Kind::listener},
      {"ListView", Kind::listView},   {"ListItem", Kind::listItem},
      {"ScrollView", Kind::scrollView}, {"Overlay", Kind::fill},
      {"page", Kind::fill},           {"Divider", Kind::divider},
      {"Scaffold", Kind::scaffold},   {"AppBar", Kind::appBar},
      {"Drawer", Kind::drawer},       {"BottomNavigationBar", Kind::bottomBar},
      {"Button", Kind::button},       {"Card", Kind::card},
      {"ListTile", Kind::listTile},   {"Chip", Kind::chip},
      {"Toggle", Kind::toggle},       {"Progress", Kind::progress},
      {"Slider", Kind::slider},       {"EditableText", Kind::textField},
      {"Dropdown", Kind::dropdown},   {"Dialog", Kind::dialog},
      {"BottomSheet", Kind::sheet},   {"SnackBar", Kind::snackBar},
      {"Menu", Kind::menu},           {"Tooltip", Kind::tooltip},
      {"TabBar", Kind::tabBar},       {"TabBarView", Kind::fill},
      {"SegmentedButton", Kind::segmented}, {"Image", Kind::image},
      {"Error", Kind::error},         {"dialog", Kind::fill},
      {"bottomSheet", Kind::fill},    {"popup", Kind::fill},
      {"IgnorePointer", Kind::ignorePointer}, {"AnimatedSize", Kind::animatedSize},
      {"DataTableRow", Kind::dataTableRow}, {"PageView", Kind::pageView},
      {"LayoutBuilder", Kind::layoutBuilder}, {"InkWell", Kind::inkWell},
      {"SnackBarHost", Kind::snackBarHost},
  };
  auto it = kinds.find(kind);
  return it == kinds.end() ? Kind::other : it->second;
}

// A primitive's kind is the literal of its props type, so a few dozen pointers stand for every
// element: they are looked up by name once each.
Kind kindOf(const char* kind) {
  // The key is the address, not the characters. Equal literals at two addresses get an entry each
  // with the same Kind, but a buffer reused for another name would get the old answer.
  static std::unordered_map<const char*, Kind> byLiteral;
  auto [it, fresh] = byLiteral.try_emplace(kind, Kind::other);
  if (fresh) it->second = kindByName(kind);
  return it->second;
}

std::unique_ptr<RenderBox> makeBox(Kind k, const char* kind) {
  switch (k) {
    case Kind::flex: return std::make_unique<RenderFlex>();
    case Kind::flexible: return std::make_unique<RenderFlexible>();
    case Kind::stack: return std::make_unique<RenderStack>();
    case Kind::positioned: return std::make_unique<RenderPositioned>();
    case Kind::align: return std::make_unique<RenderAlign>();
    case Kind::padding: return std::make_unique<RenderPadding>();
    // Both only add constraints to the child's, so one box serves them; update fills its
    // additional field from either kind of props.
    case Kind::sizedBox:
    case Kind::constrainedBox: return std::make_unique<RenderConstrainedBox>();
    case Kind::container: return std::make_unique<RenderDecoratedBox>();
    case Kind::wrap: return std::make_unique<RenderWrap>();
    case Kind::clipRRect: return std::make_unique<RenderClipRRect>();
    case Kind::opacity: return std::make_unique<RenderOpacity>();
    case Kind::transform: return std::make_unique<RenderTransform>();
    case Kind::offstage: return std::make_unique<RenderOffstage>();
    case Kind::barrier: return std::make_unique<RenderBarrier>();
    case Kind::text: return std::make_unique<RenderParagraph>();
    case Kind::icon: return std::make_unique<RenderIcon>();
    case Kind::customPaint: return std::make_unique<RenderCustomPaint>();
    case Kind::gesture:
    case Kind::listener: {
      auto b = std::make_unique<RenderHitSurface>();
      b->name = k == Kind::listener ? "Listener" : "GestureDetector";
      return b;
    }
    case Kind::listView: return std::make_unique<RenderListViewport>();
    case Kind::listItem: return std::make_unique<RenderListItem>();
    case Kind::dataTableRow: return std::make_unique<RenderDataTableRow>();
    case Kind::scrollView: return std::make_unique<RenderScrollView>();
    case Kind::fill: return std::make_unique<RenderFill>(kind);
    case Kind::divider: return std::make_unique<RenderDivider>();
    case Kind::scaffold: return std::make_unique<RenderScaffold>();
    case Kind::appBar: return std::make_unique<RenderAppBar>();
    case Kind::drawer: return std::make_unique<RenderDrawer>();
    case Kind::bottomBar: return std::make_unique<RenderBottomBar>();
    case Kind::button: return std::make_unique<RenderButton>();
    case Kind::card: return std::make_unique<RenderCard>();
    case Kind::listTile: return std::make_unique<RenderListTile>();
    case Kind::chip: return std::make_unique<RenderChip>();
    case Kind::toggle: return std::make_unique<RenderToggle>();
    case Kind::progress: return std::make_unique<RenderProgress>();
    case Kind::slider: return std::make_unique<RenderSlider>();
    case Kind::textField: return std::make_unique<RenderTextField>();
    case Kind::dropdown: return std::make_unique<RenderDropdown>();
    case Kind::dialog: return std::make_unique<RenderDialog>();
    case Kind::sheet: return std::make_unique<RenderBottomSheet>();
    case Kind::snackBar: return std::make_unique<RenderSnackBar>();
    case Kind::menu: return std::make_unique<RenderMenu>();
    case Kind::tooltip: return std::make_unique<RenderTooltip>();
    case Kind::tabBar: return std::make_unique<RenderTabBar>();
    case Kind::segmented: return std::make_unique<RenderSegmented>();
    case Kind::image: return std::make_unique<RenderImage>();
    case Kind::error: return std::make_unique<RenderErrorBox>();
    case Kind::ignorePointer: return std::make_unique<RenderIgnorePointer>();
    case Kind::animatedSize: return std::make_unique<RenderAnimatedSize>();
    case Kind::pageView: return std::make_unique<RenderPageViewport>();
    case Kind::layoutBuilder: return std::make_unique<RenderLayoutBuilder>();
    case Kind::inkWell: return std::make_unique<RenderInkWell>();
    case Kind::snackBarHost: return std::make_unique<RenderSnackBarHost>();
    // Names without a box of their own leave the switch and get a pass-through that still reports
    // the name.
    case Kind::other: break;
  }
  return std::make_unique<RenderPassThrough>(kind);
}

// Assigns and repaints only when the value really changes.
template <typename T>
void repaintIf(RenderBox& box, T& field, const T& value) {
  // For values that change the picture and not the size. A value that performLayout reads has to
  // go through set, or the box would be repainted with its old layout.
  if (field == value) return;
  field = value;
  box.markNeedsPaint();
}

// Two kind names alike: the same literal mostly, else told apart by their first letters.
bool sameKind(const char* a, const char* b) {
  return a == b || std::strcmp(a, b) == 0;
}

// The props of e, of kind k, when it is a P: the kinds are compared first, which is cheaper than
// a failed cast (names only for kinds without a box of their own).
template <typename P>
const P* propsIf(Kind k, const RenderElement& e) {
  // One static per props type, so the name of P is looked up once however many elements are
  // tested.
  static const Kind mine = kindByName(P::kind);
  // Kind::other stands for many unrelated names, so for such a P an equal Kind proves nothing and
  // the names themselves are compared.
  if (k != mine || (mine == Kind::other && !sameKind(e.kind(), P::kind))) return nullptr;
  return e.propsAs<P>();
}

}  // namespace

// The root box is held apart from boxes_: it has no element, so boxFor does not find it and no
// sync removes it.
RenderTree::RenderTree() : root_(std::make_unique<RenderWindowRoot>()) {}

RenderTree::~RenderTree() {
  // Children point at each other; detach before any is destroyed.
  root_->setChildren({});
  for (auto& [id, entry] : boxes_) entry.box->setChildren({});
}

// Finds or makes the box of e. An element that keeps its id but comes back as another kind gets a
// new box, since update casts the box to the class that belongs to the kind.
RenderTree::Entry& RenderTree::ensure(const RenderElement& e) {
  auto [it, made] = boxes_.try_emplace(e.id());
  Entry& entry = it->second;
  if (!made && entry.kind == e.kind()) return entry;
  if (!made) {
    entry.box->setChildren({});
    if (auto* p = entry.box->parent()) {
      // Works on a copy, because setChildren compares the new list with the one it holds. The old
      // box has to leave it here: destroying a box does not take it out of its parent's list.
      auto kids = p->children();
      std::erase(kids, entry.box.get());
      p->setChildren(kids);
    }
    entry.box.reset();
  }
  entry.box = makeBox(kindOf(e.kind()), e.kind());
  entry.box->primitiveId = e.id();
  entry.kind = e.kind();
  return entry;
}

// Copies the props of e into its box. The box must come from ensure for this same element, which
// is what makes the static casts below valid. Values that layout reads go through set, values that
// only show go through repaintIf, and values the parent's layout reads go through setForParent, so
// an unchanged element marks nothing. A kind that no branch names has nothing to copy.
void RenderTree::update(RenderBox& box, const RenderElement& e) {
  const Kind k = kindOf(e.kind());
  if (auto* p = propsIf<FlexProps>(k, e)) {
    auto& b = static_cast<RenderFlex&>(box);
    set(b, b.direction, p->direction);
    set(b, b.mainAxisAlignment, p->mainAxisAlignment);
    set(b, b.crossAxisAlignment, p->crossAxisAlignment);
    set(b, b.mainAxisSize, p->mainAxisSize);
    set(b, b.spacing, p->spacing);
  } else if (auto* p = propsIf<FlexibleProps>(k, e)) {
    auto& b = static_cast<RenderFlexible&>(box);
    // The flex shares are the parent's to lay out: it goes again when they change.
    if (b.flex != p->flex || b.fit != p->fit) {
      b.flex = p->flex;
      b.fit = p->fit;
      b.markNeedsLayout();
      b.markParentNeedsLayout();
    }
  } else if (auto* p = propsIf<StackProps>(k, e)) {
    auto& b = static_cast<RenderStack&>(box);
    set(b, b.alignment, p->alignment);
    set(b, b.fit, p->fit);
    set(b, b.clip, p->clipBehavior);
  } else if (auto* p = propsIf<PositionedProps>(k, e)) {
    // Where a positioned child goes is the stack's to lay out.
    auto& b = static_cast<RenderPositioned&>(box);
    setForParent(b, b.left, p->left);
    setForParent(b, b.top, p->top);
    setForParent(b, b.right, p->right);
    setForParent(b, b.bottom, p->bottom);
    setForParent(b, b.width, p->width);
    setForParent(b, b.height, p->height);
  } else if (auto* p = propsIf<AlignProps>(k, e)) {
    auto& b = static_cast<RenderAlign&>(box);
    set(b, b.alignment, p->alignment);
    set(b, b.widthFactor, p->widthFactor);
    set(b, b.heightFactor, p->heightFactor);
  } else if (auto* p = propsIf<PaddingProps>(k, e)) {
    auto& b = static_cast<RenderPadding&>(box);
    set(b, b.padding, p->padding);
  } else if (auto* p = propsIf<SizedBoxProps>(k, e)) {
    auto& b = static_cast<RenderConstrainedBox&>(box);
    set(b, b.additional, RenderConstrainedBox::tightFor(p->width, p->height));
  } else if (auto* p = propsIf<ConstrainedBoxProps>(k, e)) {
    auto& b = static_cast<RenderConstrainedBox&>(box);
    set(b, b.additional, p->constraints);
  } else if (auto* p = propsIf<ContainerProps>(k, e)) {
    auto& b = static_cast<RenderDecoratedBox&>(box);
    std::optional<BoxDecoration> d = p->decoration;
    // A plain color fills in only where the decoration has none. With red as the color and a
    // decoration that is blue the box is blue; with no decoration at all, one is made to carry the
    // red.
    if (p->color) {
      if (!d) d = BoxDecoration{};
      if (!d->color) d->color = p->color;
    }
    repaintIf(b, b.decoration, d);
    set(b, b.alignment, p->alignment);
    set(b, b.padding, p->padding);
    set(b, b.margin, p->margin);
    set(b, b.width, p->width);
    set(b, b.height, p->height);
    set(b, b.limits, p->constraints);
    // The clip cuts what is painted and moves nothing, so a repaint is enough.
    repaintIf(b, b.clip, p->clipBehavior);
  } else if (auto* p = propsIf<DataTableRowProps>(k, e)) {
    auto& b = static_cast<RenderDataTableRow&>(box);
    set(b, b.columns, p->columns);
    set(b, b.height, p->height);
    repaintIf(b, b.color, p->color);
    repaintIf(b, b.dividerColor, p->dividerColor);
  } else if (auto* p = propsIf<WrapProps>(k, e)) {
    auto& b = static_cast<RenderWrap&>(box);
    set(b, b.direction, p->direction);
    set(b, b.spacing, p->spacing);
    set(b, b.runSpacing, p->runSpacing);
    set(b, b.alignment, fromWrap(p->alignment));
  } else if (auto* p = propsIf<ClipRRectProps>(k, e)) {
    auto& b = static_cast<RenderClipRRect&>(box);
    repaintIf(b, b.radius, p->borderRadius);
    repaintIf(b, b.clip, p->clipBehavior);
  } else if (auto* p = propsIf<OpacityProps>(k, e)) {
    auto& b = static_cast<RenderOpacity&>(box);
    repaintIf(b, b.opacity, p->opacity);
  } else if (auto* p = propsIf<TransformProps>(k, e)) {
    auto& b = static_cast<RenderTransform&>(box);
    // A transform asks for paint alone: the box and its child keep the sizes and offsets of the
    // last layout.
    repaintIf(b, b.translate, p->translate);
    repaintIf(b, b.scale, p->scale);
    repaintIf(b, b.fractionalTranslate, p->fractionalTranslate);
  } else if (auto* p = propsIf<OffstageProps>(k, e)) {
    auto& b = static_cast<RenderOffstage&>(box);
    set(b, b.offstage, p->offstage);
  } else if (auto* p = propsIf<ModalBarrierProps>(k, e)) {
    auto& b = static_cast<RenderBarrier&>(box);
    // repaintIf deduces one type from both the field and the value, so the plain color is wrapped
    // to match the optional field.
    repaintIf(b, b.color, std::optional<Color>(p->color));
  } else if (auto* p = propsIf<RawTextProps>(k, e)) {
    // No set here: setText compares the props itself and asks for layout only when lines may move.
    static_cast<RenderParagraph&>(box).setText(*p);
  } else if (auto* p = propsIf<IconProps>(k, e)) {
    static_cast<RenderIcon&>(box).setIcon(p->icon, p->size, p->color);
  } else if (propsIf<ListViewProps>(k, e)) {
    auto& b = static_cast<RenderListViewport&>(box);
    // The walk hands out const elements, but the list is told its range from here and from layout,
    // which changes it. The cast gives null for an element of another class, and the controller
    // and range below are then left alone.
    auto* list = dynamic_cast<LazyListElement*>(const_cast<RenderElement*>(&e));
    // The row estimate set below is itemExtent, plus one for the separator when there is a
    // separatorBuilder: 56 becomes 57.
    const auto& p = *propsIf<ListViewProps>(k, e);
    set(b, b.axis, p.scrollDirection);
    set(b, b.reverse, p.reverse);
    set(b, b.shrinkWrap, p.shrinkWrap);
    set(b, b.padding, p.padding);
    set(b, b.itemCount, p.itemCount);
    set(b, b.estimate, p.itemExtent + (p.separatorBuilder ? 1 : 0));
    set(b, b.cacheItems, p.cacheItems);
    if (list) {
      b.setController(list->sharedController());
      list->setMeasuredByLayout();
      // Runs when the box wants other rows. It hands the range to the element and notes that a
      // build is wanted, without building anything itself. It holds plain pointers to this tree
      // and to the list, so it must not be called after either is gone.
      b.requestRange = [this, list](int first, int last) {
        list->setLayoutRange(first, last);
        buildRequested_ = true;
      };
      // A rebuilt list estimates its rows again, and with them the controller's range: a list
      // whose rows the last layout measured taller than its estimate could no longer scroll to
      // its end. That layout's rows and range stand until the next one.
      if (b.hasSize() && !b.needsLayout()) {
        const auto [first, last] = b.neededRange();
        list->setLayoutRange(first, last);
        if (auto* c = b.controller()) {
          const bool vertical = p.scrollDirection == Axis::vertical;
          const double view = vertical ? b.size().height : b.size().width;
          const double ends = vertical ? p.padding.vertical() : p.padding.horizontal();
          // The scroll range is what does not fit the view. With 16 of padding, rows of 1000 in
          // total and a view of 600, it is 16 + 1000 - 600 = 416.
          c->applyDimensions(ends + b.totalExtent() - view, view);
        }
      }
    }
  } else if (propsIf<LayoutBuilderProps>(k, e)) {
    auto* builder = dynamic_cast<LayoutBuilderElement*>(const_cast<RenderElement*>(&e));
    // Called with the constraints the box is given. The element says whether they call for a new
    // build, and buildRequested_ passes that on; nothing is built inside the callback.
    static_cast<RenderLayoutBuilder&>(box).onConstraints = [this, builder](const BoxConstraints& c) {
      if (builder && builder->setConstraints(c)) buildRequested_ = true;
    };
  } else if (auto* p = propsIf<InkWellPrimitiveProps>(k, e)) {
    auto& b = static_cast<RenderInkWell&>(box);
    repaintIf(b, b.overlay, p->overlayColor);
    repaintIf(b, b.radius, p->borderRadius);
  } else if (auto* p = propsIf<ListItemProps>(k, e)) {
    auto& b = static_cast<RenderListItem&>(box);
    // The list's layout reads a row's index and whether it is a separator, so a change of either
    // lays out the list as well as the row.
    setForParent(b, b.index, p->index);
    setForParent(b, b.separator, p->separator);
  } else if (auto* p = propsIf<PageViewPrimitiveProps>(k, e)) {
    auto& b = static_cast<RenderPageViewport&>(box);
    set(b, b.axis, p->scrollDirection);
    set(b, b.page, p->page);
    set(b, b.indexes, p->indexes);
    // Held weakly, so the box's callback does not keep the controller alive; once it is gone, a
    // reported extent is dropped.
    std::weak_ptr<PageController> controller = p->controller;
    b.onExtent = [controller](double extent) {
      if (auto c = controller.lock()) c->setViewportExtent(extent);
    };
  } else if (auto* p = propsIf<SingleChildScrollViewProps>(k, e)) {
    auto& b = static_cast<RenderScrollView&>(box);
    set(b, b.axis, p->scrollDirection);
    set(b, b.reverse, p->reverse);
    set(b, b.padding, p->padding);
    if (auto* view = dynamic_cast<const ScrollViewElement*>(&e)) {
      b.setController(view->sharedController());
    } else {
      // A scroll view given no controller gets one of its own, kept by element id, so that later
      // updates find the same controller instead of starting over with a new one. It is dropped
      // together with the box when the element goes.
      auto& own = ownControllers_[e.id()];
      if (!p->controller && !own) own = ScrollController::create();
      b.setController(p->controller ? p->controller : own);
    }
  } else if (auto* p = propsIf<ScaffoldPrimitiveProps>(k, e)) {
    auto& b = static_cast<RenderScaffold&>(box);
    repaintIf(b, b.background, p->backgroundColor);
    set(b, b.fabLocation, p->floatingActionButtonLocation);
  } else if (auto* p = propsIf<AppBarPrimitiveProps>(k, e)) {
    auto& b = static_cast<RenderAppBar&>(box);
    repaintIf(b, b.background, p->backgroundColor);
    repaintIf(b, b.elevation, p->elevation);
    set(b, b.centerTitle, p->centerTitle);
  } else if (auto* p = propsIf<DrawerProps>(k, e)) {
    auto& b = static_cast<RenderDrawer&>(box);
    set(b, b.width, p->width);
    repaintIf(b, b.background, p->backgroundColor.value_or(Colors::white));
  } else if (auto* p = propsIf<BottomNavigationBarProps>(k, e)) {
    auto& b = static_cast<RenderBottomBar&>(box);
    repaintIf(b, b.background, p->backgroundColor.value_or(Colors::white));
  } else if (auto* p = propsIf<ButtonProps>(k, e)) {
    auto& b = static_cast<RenderButton&>(box);
    set(b, b.iconOnly, p->variant == ButtonVariant::icon || p->variant == ButtonVariant::tonalIcon);
    repaintIf(b, b.background, p->backgroundColor);
    repaintIf(b, b.side, p->side);
    repaintIf(b, b.radius, p->borderRadius);
    repaintIf(b, b.elevation, p->elevation);
    set(b, b.padding, p->padding);
    set(b, b.fixedSize, p->fixedSize);
  } else if (auto* p = propsIf<CardPrimitiveProps>(k, e)) {
    auto& b = static_cast<RenderCard&>(box);
    repaintIf(b, b.color, p->color);
    repaintIf(b, b.elevation, p->elevation);
    repaintIf(b, b.radius, p->borderRadius);
    set(b, b.margin, p->margin);
  } else if (auto* p = propsIf<ListTilePrimitiveProps>(k, e)) {
    auto& b = static_cast<RenderListTile&>(box);
    set(b, b.dense, p->dense);
    set(b, b.threeLine, p->isThreeLine);
    repaintIf(b, b.selected, p->selected);
  } else if (auto* p = propsIf<ChipPrimitiveProps>(k, e)) {
    auto& b = static_cast<RenderChip&>(box);
    repaintIf(b, b.background, p->backgroundColor);
    repaintIf(b, b.border, p->borderColor);
  } else if (auto* p = propsIf<ToggleProps>(k, e)) {
    auto& b = static_cast<RenderToggle&>(box);
    // Anything that is neither switch_ nor radio becomes a checkbox.
    auto type = p->type == ToggleProps::Type::switch_ ? RenderToggle::Type::switch_
                : p->type == ToggleProps::Type::radio ? RenderToggle::Type::radio
                                                      : RenderToggle::Type::checkbox;
    set(b, b.type, type);
    repaintIf(b, b.value, p->value);
    repaintIf(b, b.enabled, p->enabled);
    repaintIf(b, b.active, p->activeColor.value_or(kPrimary));
    repaintIf(b, b.inactive, p->inactiveColor.value_or(kOutline));
    repaintIf(b, b.track, p->trackColor.value_or(Color(0xffe6e0e9)));
    repaintIf(b, b.disabled, p->disabledColor.value_or(Color(0x61000000)));
  } else if (auto* p = propsIf<ProgressProps>(k, e)) {
    auto& b = static_cast<RenderProgress&>(box);
    set(b, b.linear, p->shape == ProgressProps::Shape::linear);
    repaintIf(b, b.value, p->value);
    repaintIf(b, b.color, p->color.value_or(kPrimary));
    repaintIf(b, b.track, p->backgroundColor.value_or(Color(0xffe8def8)));
    repaintIf(b, b.strokeWidth, p->strokeWidth);
    set(b, b.minHeight, p->minHeight);
  } else if (auto* p = propsIf<SliderProps>(k, e)) {
    auto& b = static_cast<RenderSlider&>(box);
    repaintIf(b, b.value, p->value);
    repaintIf(b, b.min, p->min);
    repaintIf(b, b.max, p->max);
    repaintIf(b, b.active, p->activeColor.value_or(kPrimary));
  } else if (auto* p = propsIf<EditableTextProps>(k, e)) {
    static_cast<RenderTextField&>(box).setField(p->text, p->style, p->decoration, p->obscureText,
                                                p->focused, p->enabled, p->maxLines, p->minLines,
                                                p->selection, p->composing, p->composingCursor);
  } else if (auto* p = propsIf<DropdownProps>(k, e)) {
    auto& b = static_cast<RenderDropdown&>(box);
    set(b, b.expanded, p->isExpanded);
    repaintIf(b, b.outlined, !p->decoration.borderless);
  } else if (auto* p = propsIf<AlertDialogPrimitiveProps>(k, e)) {
    auto& b = static_cast<RenderDialog&>(box);
    repaintIf(b, b.background, p->backgroundColor);
    set(b, b.width, p->width);
    // Padding equal to a default EdgeInsets counts as not given, and the box keeps the inset it
    // has.
    if (!(p->insetPadding == EdgeInsets{})) set(b, b.inset, p->insetPadding);
  } else if (auto* p = propsIf<BottomSheetProps>(k, e)) {
    auto& b = static_cast<RenderBottomSheet&>(box);
    set(b, b.background, p->backgroundColor.value_or(Colors::white));  // it places the handle
    set(b, b.heightFactor, p->heightFactor);
    set(b, b.dragHandle, p->showDragHandle);
    set(b, b.scrollControlled, p->isScrollControlled);
  } else if (auto* p = propsIf<SnackBarPrimitiveProps>(k, e)) {
    auto& b = static_cast<RenderSnackBar&>(box);
    repaintIf(b, b.background, p->backgroundColor);
  } else if (auto* p = propsIf<PopupMenuProps>(k, e)) {
    auto& b = static_cast<RenderMenu&>(box);
    set(b, b.position, p->position);
    set(b, b.minWidth, p->minWidth);
    repaintIf(b, b.background, p->backgroundColor);
  } else if (auto* p = propsIf<TabBarPrimitiveProps>(k, e)) {
    auto& b = static_cast<RenderTabBar&>(box);
    set(b, b.scrollable, p->isScrollable);
    repaintIf(b, b.indicatorAt, p->animationValue);
    repaintIf(b, b.indicator, p->indicatorColor);
  } else if (auto* p = propsIf<ImageProps>(k, e)) {
    auto& b = static_cast<RenderImage&>(box);
    set(b, b.width, p->width);
    set(b, b.height, p->height);
    repaintIf(b, b.fit, p->fit);
    b.setBytes(p->loadedBytes);
  } else if (auto* p = propsIf<ErrorProps>(k, e)) {
    static_cast<RenderErrorBox&>(box).setMessage(p->message);
  } else if (auto* p = propsIf<IgnorePointerProps>(k, e)) {
    // Assigned without a mark: the flag asks for neither layout nor paint.
    static_cast<RenderIgnorePointer&>(box).ignoring = p->ignoring;
  } else if (auto* p = propsIf<AnimatedSizePrimitiveProps>(k, e)) {
    // Each tick of a run (a new elapsed time) lays it out again.
    auto& b = static_cast<RenderAnimatedSize&>(box);
    // o refers to the box's own props, so the comparison has to be finished before they are
    // overwritten below.
    const auto& o = b.props;
    bool moved = o.run != p->run || o.elapsed != p->elapsed || !(o.alignment == p->alignment) ||
                 o.clipBehavior != p->clipBehavior;
    // Copied even when nothing compared has changed, so that the remaining props are current too.
    b.props = *p;
    if (moved) b.markNeedsLayout();
  } else if (auto* p = propsIf<DividerProps>(k, e)) {
    auto& b = static_cast<RenderDivider&>(box);
    set(b, b.axis, p->axis);
    set(b, b.extent, p->height);
    repaintIf(b, b.thickness, p->thickness);
    repaintIf(b, b.color, p->color.value_or(Color(0x1f000000)));
  } else if (auto* p = propsIf<CustomPaintProps>(k, e)) {
    auto& b = static_cast<RenderCustomPaint&>(box);
    if (b.painter != p->painter) {
      // A new painter object repaints unless it says its picture is the same.
      if (!b.painter || !p->painter || p->painter->shouldRepaint(*b.painter)) b.markNeedsPaint();
      // The new painter is taken even when it asks for no repaint, so the next one is compared
      // with the latest and the old one is not used again.
      b.painter = p->painter;
    }
    set(b, b.preferredSize, p->size);
  }
}

namespace {}  // namespace

// The slots the parent primitive gives its render children: the names of the parent's widget
// children that they come from.
class ChildSlots {
 public:
  // parent may be null, for the roots of the tree; their slots are then empty.
  explicit ChildSlots(const RenderElement* parent) : parent_(parent) {}
  // Climbs from child to the widget child of the parent it sits under, then looks for that one
  // from next_ on. next_ stays on a match, as one widget child may lead to several render
  // children: for render children under A, B, B and C it goes 0, 1, 1, 2. Asking in order
  // therefore costs about one step each, while any other order still finds the right name after
  // wrapping round.
  std::string of(const Element& child) {
    if (!parent_) return {};
    const auto& direct = parent_->elementChildren();
    const Element* at = &child;
    while (at->parent() && at->parent() != parent_) at = at->parent();
    // Render children come in the order of the widget children: look on from the last one.
    for (std::size_t n = 0; n < direct.size(); ++n, next_ = (next_ + 1) % direct.size())
      if (direct[next_].get() == at) return parent_->renderWidget().slotName(next_);
    // Reached when child is not under the parent at all. A parent with no widget children also
    // ends here, as the loop then never gets to the division by their number.
    return {};
  }

 private:
  const RenderElement* parent_;
  std::size_t next_ = 0;
};

namespace {

// The parent places children by their slots: a child in a new one lays the parent out again.
void setSlot(RenderBox& child, std::string slot) {
  if (child.slot == slot) return;
  child.slot = std::move(slot);
  // A box without a layout is new, and linking it through setChildren marks the parent anyway.
  if (child.hasSize()) child.markParentNeedsLayout();
}

// GestureDetector and Listener take hits over their whole surface even when they have no gestures;
// other kinds take them only when they have some.
bool takesHitsOf(const RenderElement& e) {
  return e.gestures() != nullptr || sameKind(e.kind(), "GestureDetector") ||
         sameKind(e.kind(), "Listener");
}

}  // namespace

// Reads every child with its whole subtree, changed or not. A null parent stands for the root box,
// whose children have no slots.
void RenderTree::syncChildren(RenderBox& box, const RenderElement* parent,
                              const std::vector<RenderElement*>& children) {
  std::vector<RenderBox*> boxes;
  boxes.reserve(children.size());
  ChildSlots slots(parent);
  for (auto* c : children) boxes.push_back(&syncSubtree(*c, slots));
  box.setChildren(std::move(boxes));
}

// Brings the box of e and everything below it up to date, then links the children. Each box has
// its props before its children are visited, and it is linked to them only once they all exist.
RenderBox& RenderTree::syncSubtree(const RenderElement& e, ChildSlots& slots) {
  Entry& entry = ensure(e);
  // The stamp says that this sync has read the box. syncFrom removes boxes that lack it, and
  // syncChanges uses it to avoid reading a box twice.
  entry.synced = syncs_;
  // Refers to the box and not to its entry, so it stays good while the calls below add entries to
  // boxes_.
  RenderBox& box = *entry.box;
  update(box, e);
  setSlot(box, slots.of(e));
  box.takesHits = takesHitsOf(e);
  // The children go on the end of one list shared by the whole walk, which saves a list per box.
  const std::size_t from = walk_.size();
  e.appendRenderChildren(walk_);
  const std::size_t to = walk_.size();
  std::vector<RenderBox*> boxes;
  boxes.reserve(to - from);
  ChildSlots below(&e);
  for (std::size_t i = from; i < to; ++i) boxes.push_back(&syncSubtree(*walk_[i], below));
  // Gives the end of the list back to the caller. If the caller's children are at 0 to 2 and this
  // element has two, they take 3 and 4, and the list is back at three entries before the caller
  // moves on.
  walk_.resize(from);
  // The list is the same as before when no child came, went or moved, and setChildren then asks
  // for no layout.
  box.setChildren(std::move(boxes));
  return box;
}

// Relinks one box to its children without going into subtrees that are already known, which is
// what keeps a small change cheap.
void RenderTree::syncChildList(RenderBox& box, const RenderElement* parent,
                               const std::vector<RenderElement*>& children) {
  std::vector<RenderBox*> boxes;
  boxes.reserve(children.size());
  ChildSlots slots(parent);
  for (auto* c : children) {
    // A new primitive comes with its whole subtree; a known one is read again only if it changed.
    auto found = boxes_.find(c->id());
    if (found == boxes_.end() || found->second.kind != c->kind()) {
      boxes.push_back(&syncSubtree(*c, slots));
      continue;
    }
    // A known child gets only its slot and its hits refreshed. Its stamp is left alone, so that
    // syncChanges still reads its props if it is among the updated ones.
    RenderBox& child = *found->second.box;
    setSlot(child, slots.of(*c));
    child.takesHits = takesHitsOf(*c);
    boxes.push_back(&child);
  }
  box.setChildren(std::move(boxes));
}

// Finds the outermost render elements: the search goes down through other elements and stops at
// the first render element on each branch. The root element may be one itself, and is then the
// only one.
std::vector<RenderElement*> RenderTree::rootsOf(const Element& rootElement) {
  std::vector<RenderElement*> roots;
  std::function<void(const Element&)> collect = [&](const Element& e) {
    e.visitChildren([&](Element& c) {
      if (auto* r = c.asRender())
        roots.push_back(r);
      else
        collect(c);
    });
  };
  if (auto* r = rootElement.asRender())
    roots.push_back(const_cast<RenderElement*>(r));
  else
    collect(rootElement);
  return roots;
}

// Applies a frame's changes in three steps: link the roots, read the updated elements, then drop
// the removed ones. Kinds are checked before anything is touched, so that the fallback to syncFrom
// starts from an unchanged tree of boxes.
void RenderTree::syncChanges(const Element& rootElement, const FrameChanges& changes) {
  for (RenderElement* e : changes.updated) {
    auto it = boxes_.find(e->id());
    // A primitive that changed kind gets a new box in its parent's place: the whole tree is read.
    if (it != boxes_.end() && it->second.kind != e->kind()) return syncFrom(rootElement);
  }
  ++syncs_;
  // The roots are linked first, so a new root and its subtree are made and stamped before the
  // updated elements are looked at.
  syncChildList(*root_, nullptr, rootsOf(rootElement));
  for (RenderElement* e : changes.updated) {
    auto it = boxes_.find(e->id());
    // Not made yet: it comes with its parent's new subtree.
    if (it == boxes_.end() || it->second.synced == syncs_) continue;
    it->second.synced = syncs_;
    RenderBox& box = *it->second.box;
    update(box, *e);
    box.takesHits = takesHitsOf(*e);
    // Brings in children that are new under this element. Those that are among the updated ones
    // but were made here carry the stamp and are skipped later in the loop.
    syncChildList(box, e, e->renderChildren());
  }
  // Gone boxes may hold each other: let go of all links before destroying any.
  std::vector<std::uint64_t> gone;
  for (std::uint64_t id : changes.removed) {
    auto it = boxes_.find(id);
    // An element may have come and gone without a box being made for it.
    if (it == boxes_.end()) continue;
    RenderBox& box = *it->second.box;
    box.setChildren({});
    // The old parent may not be among the updated elements and can still list the box, so it is
    // taken out here; setChildren also marks that parent for layout.
    if (auto* p = box.parent()) {
      auto kids = p->children();
      std::erase(kids, &box);
      p->setChildren(std::move(kids));
    }
    gone.push_back(id);
  }
  for (auto id : gone) {
    ownControllers_.erase(id);
    boxes_.erase(id);
  }
}

// Reads the whole tree under a new stamp, then removes each box that did not get it. Boxes still
// in use were given new child lists on the way, so none of them points at a box that is about to
// go.
void RenderTree::syncFrom(const Element& rootElement) {
  ++syncs_;
  syncChildren(*root_, nullptr, rootsOf(rootElement));
  // Gone boxes may hold each other: let go of all links before destroying any.
  std::vector<std::uint64_t> gone;
  for (auto& [id, entry] : boxes_)
    if (entry.synced != syncs_) {
      entry.box->setChildren({});
      // Ids are collected first, as erasing from boxes_ inside a loop over it would spoil the
      // loop.
      gone.push_back(id);
    }
  for (auto id : gone) {
    ownControllers_.erase(id);
    boxes_.erase(id);
  }
}

void RenderTree::layout(Size window) {
  // Kept for changedRegions, which cuts its rectangles to the window, and for the size of the
  // picture in writePng.
  window_ = window;
  // Lives until the call returns, so paragraphs with equal text anywhere in the tree can share a
  // Pango layout during this one pass.
  TextLayoutPass pass;
  // With the same window and no marks the root returns at once; with marks, only the marked parts
  // are laid out.
  root_->layout(BoxConstraints::tight(window));
}

// Paints the whole tree. Without a background the boxes are drawn over whatever cr already holds.
void RenderTree::paint(cairo_t* cr, std::optional<Color> background) {
  if (background) {
    cairo_save(cr);
    painting::setColor(cr, *background);
    // SOURCE replaces the pixels, alpha included, so a translucent background does not mix with
    // what was there. The restore below brings the former operator back for the boxes.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_restore(cr);
  }
  PaintContext context(cr);
  context.paintChild(*root_, {});
  // Called before the count is read, so that boxes painted on top are counted too.
  context.paintOnTopNow();
  lastPaintCount_ = context.paintedCount();
}

// Relies on the repaint marks and on the rectangles noted when boxes were last painted. It changes
// neither, so until something paints, calling it again gives the same answer.
std::vector<Rect> RenderTree::changedRegions() const {
  // A changed box needs its old place cleared and its new one drawn; its subtree goes with it.
  std::vector<Rect> regions;
  // Only what lands in the window counts (a list's cache rows lie outside it). Whole pixels: a
  // clip through a pixel would clear it only partly, leaving a trace of what was there.
  auto add = [&](Rect r) {
    // Rounds outwards: a box from 10.4 that is 20.2 wide ends at 30.6 and gives the pixels from 10
    // to 31. A rectangle left without width or height, or lying outside the window, is dropped
    // below.
    double left = std::max(std::floor(r.left), 0.0), top = std::max(std::floor(r.top), 0.0);
    double right = std::min(std::ceil(r.left + r.width), window_.width);
    double bottom = std::min(std::ceil(r.top + r.height), window_.height);
    if (right > left && bottom > top) regions.push_back({left, top, right - left, bottom - top});
  };
  std::function<void(const RenderBox&)> collect = [&](const RenderBox& b) {
    if (b.needsPaint()) {
      Rect now = b.globalPaintBounds(), before = b.paintedRect();
      add(now);
      // A box that moved or changed size needs two regions, one for each place. One that was never
      // painted has an empty old rectangle, which add drops.
      if (!(before == now)) add(before);
      return;
    }
    for (auto* c : b.children()) collect(*c);
  };
  collect(*root_);
  return regions;
}

void RenderTree::paintRegions(cairo_t* cr, const std::vector<Rect>& regions, Color background) {
  // The early return matters: PaintContext takes an empty list as no limit, and would go through
  // the whole tree.
  if (regions.empty()) {
    lastPaintCount_ = 0;
    return;
  }
  cairo_save(cr);
  // The rectangles go into one path, so the clip is their union and overlapping regions do no
  // harm.
  for (const Rect& r : regions) cairo_rectangle(cr, r.left, r.top, r.width, r.height);
  cairo_clip(cr);
  painting::setColor(cr, background);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  // Clearing is done, so boxes must blend over the background again instead of replacing it.
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  PaintContext context(cr);
  context.setRegions(regions);
  context.paintChild(*root_, {});
  // Has to come before the restore at the end. Left to the context's destructor, what floats would
  // be painted after the clip to the regions is gone.
  context.paintOnTopNow();
  lastPaintCount_ = context.paintedCount();
  cairo_restore(cr);
}

std::vector<Rect> RenderTree::paintChanged(cairo_t* cr, Color background) {
  // Taken before painting, which clears the marks and overwrites the old rectangles these regions
  // are made from.
  auto regions = changedRegions();
  paintRegions(cr, regions, background);
  return regions;
}

bool RenderTree::writePng(const std::string& path, double scale) const {
  // Adding a half rounds to the nearest pixel: 333 wide at a scale of 1.25 is 416.25 and gives
  // 416, while 101 at 1.5 is 151.5 and gives 152.
  int w = int(window_.width * scale + 0.5), h = int(window_.height * scale + 0.5);
  if (w <= 0 || h <= 0) return false;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(surface);
  // Boxes go on drawing in window coordinates, and Cairo scales them to the picture's pixels.
  cairo_scale(cr, scale, scale);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  PaintContext context(cr);
  context.paintChild(*root_, {});
  // Called while cr still exists. The context outlives cairo_destroy below, and its destructor
  // then finds nothing left to paint.
  context.paintOnTopNow();
  cairo_destroy(cr);
  bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

// Gives the boxes that take a hit at position and those around them, innermost first. The path is
// empty when no box takes it.
HitTestResult RenderTree::hitTest(Offset position) const {
  HitTestResult result;
  root_->hitTest(result, position);
  return result;
}

// Like hitTest, but a box counts as soon as the point is inside it, so blank space gives a path
// too.
HitTestResult RenderTree::boxesAt(Offset position) const {
  HitTestResult result = HitTestResult::everyBox();
  root_->hitTest(result, position);
  return result;
}

// The tree keeps ownership: the pointer is good until a later sync removes the box or replaces it
// with one of another kind. An unknown id gives null.
RenderBox* RenderTree::boxFor(std::uint64_t primitiveId) const {
  auto it = boxes_.find(primitiveId);
  return it == boxes_.end() ? nullptr : it->second.box.get();
}

// Collects the overflows noted in the last layout, parents before their children. Each one points
// at its box, so the results should not be kept past the next sync.
std::vector<Overflow> RenderTree::overflows() const {
  std::vector<Overflow> found;
  std::function<void(const RenderBox&)> walk = [&](const RenderBox& b) {
    if (b.overflow().horizontal > 0 || b.overflow().vertical > 0) found.push_back(b.overflow());
    for (auto* c : b.children()) walk(*c);
  };
  walk(*root_);
  return found;
}

}  // namespace ui
