/*
 * Lays out and paints the Material boxes with fixed pixel metrics: each performLayout sizes the
 * children, then sets their offsets, and paint draws a background before the children. The
 * scaffold and the snack-bar host depend on each other. A scaffold that is laying out finds its
 * host by walking up the parents, has it move the snack bar above its bottom bar, then asks how
 * much of its content the bar covers and lifts the floating button by that. The host does the same
 * for the scaffolds below it at the end of its own layout. Both keep unlifted rest positions, so a
 * lift replaces the previous one instead of adding to it.
 */
#include "engine/layout/material_boxes.h"

#include <algorithm>
#include <cmath>

#include "engine/layout/painting.h"

namespace ui {

namespace {

// Material elevation as a soft shadow under the shape.
BoxDecoration surface(Color color, double elevation, BorderRadius radius) {
  // Elevation stops counting at 8: 3 gives a shadow 1.5 down with blur 6, while 8 and 20 both give
  // 4 down with blur 16. At zero no shadow is added, which RenderButton::paint relies on to skip
  // an invisible button.
  BoxDecoration d{.color = color, .borderRadius = radius};
  if (elevation > 0)
    d.boxShadow.push_back(BoxShadow{.color = Color(0x33000000),
                                    .offset = {0, std::min(elevation, 8.0) / 2},
                                    .blurRadius = std::min(elevation, 8.0) * 2});
  return d;
}

}  // namespace

// Scaffold

Size RenderScaffold::performLayout(const BoxConstraints& c) {
  Size s = c.biggest();
  // One unbounded axis is enough to fall back to the smallest size on both, since the bars and the
  // body need finite numbers to be placed against.
  if (!c.hasBoundedWidth() || !c.hasBoundedHeight()) s = c.smallest();
  BoxConstraints across{s.width, s.width, 0, s.height};
  double top = 0, bottom = 0;
  if (auto* bar = childInSlot("appBar")) {
    bar->layout(across);
    bar->setOffset({});
    top = bar->size().height;
  }
  if (auto* nav = childInSlot("bottomNavigationBar")) {
    nav->layout(across);
    bottom = nav->size().height;
    nav->setOffset({0, s.height - bottom});
  }
  // Remembered so that a bottom bar that has just gone (64 before, 0 now) still reaches the host,
  // which then lowers the snack bar again.
  const bool barChanged = bottom != bottomBar_;
  bottomBar_ = bottom;
  // Laid out alone, the scaffold finds a shown snack bar itself; its own offset and those above
  // it are already in place then.
  RenderSnackBarHost* host = const_cast<RenderSnackBarHost*>(RenderSnackBarHost::above(*this));
  // Must come before the floating button is placed: overlapOf below reads the snack bar's offset,
  // which this call may change.
  if (host && (bottom > 0 || barChanged)) host->placeBarAbove(*this, s, bottom);
  if (auto* body = childInSlot("body")) {
    // Bars that together are taller than the scaffold leave the body zero height, not a negative
    // one.
    double h = std::max(0.0, s.height - top - bottom);
    body->layout(BoxConstraints::tight({s.width, h}));
    body->setOffset({0, top});
  }
  if (auto* fab = childInSlot("floatingActionButton")) {
    fab->layout(BoxConstraints::loose(s));
    using L = FloatingActionButtonLocation;
    const Size f = fab->size();
    double x = s.width - 16 - f.width;
    if (fabLocation == L::startFloat) x = 16;
    if (fabLocation == L::centerFloat || fabLocation == L::centerDocked) x = (s.width - f.width) / 2;
    // A docked location without a bottom bar falls back to the floating height. In a 400 by 800
    // scaffold with a 64-pixel bar, a 56-pixel button at the end has x 328 and y 664 when
    // floating, or y 708 when docked, half over the bar's edge at 736.
    const bool docked = (fabLocation == L::endDocked || fabLocation == L::centerDocked) && bottom > 0;
    double y = docked ? s.height - bottom - f.height / 2 : s.height - bottom - 16 - f.height;
    fabRest_ = {x, y};
    fabSize_ = f;
    fabDocked_ = docked;
    // No overlap is negative, so -1 never equals the new lift and setFabLift writes the offset
    // even if the lift is the same as before this layout.
    fabLift_ = -1;
    // The height passed leaves out the bottom bar, so the overlap is measured from the content's
    // bottom edge, where the button rests.
    setFabLift(host ? host->overlapOf(*this, {s.width, s.height - bottom}) : 0);
  }
  if (auto* barrier = childInSlot("drawerBarrier")) {
    barrier->layout(BoxConstraints::tight(s));
    barrier->setOffset({});
  }
  if (auto* drawer = childInSlot("drawer")) {
    drawer->layout({0, s.width, s.height, s.height});
    drawer->setOffset({});
  }
  return s;
}

void RenderScaffold::setFabLift(double lift) {
  // Docked, it sits half over the bar's top edge, where a snack bar would stand on it: it goes up
  // to float above the snack bar.
  if (fabDocked_ && lift > 0) lift += fabSize_.height / 2 + 16;
  if (lift == fabLift_) return;
  fabLift_ = lift;
  if (auto* fab = childInSlot("floatingActionButton"))
    fab->setOffset({fabRest_.dx, fabRest_.dy - lift});
}

// Keeps the children's own order except for the floating button, which is held back until the
// first drawer part or the end. So app bar, body, button, bottom bar, drawer becomes app bar,
// body, bottom bar, button, drawer.
std::vector<RenderBox*> RenderScaffold::stacking() const {
  std::vector<RenderBox*> order;
  RenderBox* fab = nullptr;
  for (auto* c : children()) {
    if (c->slot == "floatingActionButton") {
      fab = c;
      continue;
    }
    if (fab && (c->slot == "drawerBarrier" || c->slot == "drawer")) {
      order.push_back(fab);
      fab = nullptr;
    }
    order.push_back(c);
  }
  if (fab) order.push_back(fab);
  return order;
}

void RenderScaffold::paint(PaintContext& context, Offset origin) {
  painting::fillRect(context.cr(), {origin.dx, origin.dy, size().width, size().height}, background);
  for (auto* c : stacking()) context.paintChild(*c, origin + c->offset());
}

// Walks the paint order backwards, so what is drawn on top is asked first: a docked button gets
// the press where it overlaps the bottom bar.
bool RenderScaffold::hitTestChildren(HitTestResult& result, Offset position) {
  auto order = stacking();
  for (auto it = order.rbegin(); it != order.rend(); ++it)
    if ((*it)->hitTest(result, (*it)->fromParent(position))) return true;
  return false;
}

// Snack-bar host

const RenderSnackBarHost* RenderSnackBarHost::above(const RenderBox& box) {
  // Starts at the parent, so a host passed in is never returned as its own host.
  for (const RenderBox* p = box.parent(); p; p = p->parent())
    if (auto* host = dynamic_cast<const RenderSnackBarHost*>(p)) return host;
  return nullptr;
}

double RenderSnackBarHost::overlapOf(const RenderBox& box, Size size) const {
  const RenderBox* bar = childInSlot("snackBar");
  if (!bar || !bar->hasSize()) return 0;
  Offset at = box.offset();
  const RenderBox* p = box.parent();
  for (; p && p != this; p = p->parent()) at = at + p->offset();
  // The walk ran past the root without meeting this host, so the summed offset is not in its
  // coordinates.
  if (!p) return 0;
  const Offset b = bar->offset();
  const double bottom = at.dy + size.height;
  const bool across = at.dx < b.dx + bar->size().width && b.dx < at.dx + size.width;
  // Half a pixel of slack for edges that meet at fractional positions.
  if (!across || bottom <= b.dy || bottom > b.dy + bar->size().height + 0.5) return 0;
  // A box from 0 to 736 under a snack bar whose top is at 688 gives 48. Taking the lower of the
  // two tops keeps the result within the box's own height.
  return bottom - std::max(b.dy, at.dy);
}

// Searches the tree below box and returns the tallest matching bar, not a sum, so nested scaffolds
// that share the bottom edge don't raise the snack bar twice. The search starts at the host
// itself, hence the exception for this in the first test.
double RenderSnackBarHost::bottomBarsIn(const RenderBox& box, const RenderScaffold* laying,
                                        Size layingSize, double layingBar) const {
  // A host further down looks after its own scaffolds; a page kept offstage shows no bar.
  if (&box != this && dynamic_cast<const RenderSnackBarHost*>(&box)) return 0;
  if (auto* off = dynamic_cast<const RenderOffstage*>(&box); off && off->offstage) return 0;
  double reach = 0;
  if (auto* scaffold = dynamic_cast<const RenderScaffold*>(&box)) {
    // The scaffold in the middle of its layout has no up-to-date stored size, so the caller's
    // values stand in for it; other scaffolds answer from their last layout.
    const bool alone = scaffold == laying;
    const double bar = alone ? layingBar : scaffold->bottomBarHeight();
    const Size size = alone ? layingSize : scaffold->size();
    Offset at = scaffold->offset();
    const RenderBox* p = scaffold->parent();
    for (; p && p != this; p = p->parent()) at = at + p->offset();
    // Half a pixel of slack for edges that meet at fractional positions.
    if (p && bar > 0 && (alone || scaffold->hasSize()) &&
        std::abs(at.dy + size.height - height_) <= 0.5)
      reach = bar;
  }
  for (auto* ch : box.children())
    if (ch->slot != "snackBar" || &box != this)
      reach = std::max(reach, bottomBarsIn(*ch, laying, layingSize, layingBar));
  return reach;
}

// Counts from the rest position, so a repeated call moves the bar to the new lift and 0 puts it
// back.
void RenderSnackBarHost::placeBar(double lift) {
  if (RenderBox* bar = childInSlot("snackBar"))
    bar->setOffset({barRest_.dx, barRest_.dy - lift});
}

void RenderSnackBarHost::placeBarAbove(const RenderScaffold& scaffold, Size size,
                                       double bottomBar) {
  // Before the host's first layout there is no rest position or height to work from; its own
  // performLayout places the bar afterwards.
  if (!childInSlot("snackBar") || !hasSize()) return;
  placeBar(bottomBarsIn(*this, &scaffold, size, bottomBar));
}

Size RenderSnackBarHost::performLayout(const BoxConstraints& c) {
  // The order matters: the stack lays out the children first, height_ must be set before
  // bottomBarsIn compares edges with it, and the bar must be in its final place before
  // liftButtonsIn measures overlaps.
  Size s = RenderStack::performLayout(c);
  height_ = s.height;
  if (RenderBox* bar = childInSlot("snackBar")) {
    // Taken before placeBar moves the bar, so it holds the position the stack's layout left.
    barRest_ = bar->offset();
    // No scaffold is in mid-layout here, so null makes them all answer with their stored sizes.
    placeBar(bottomBarsIn(*this, nullptr, {}, 0));
  }
  const bool shown = childInSlot("snackBar") != nullptr;
  // Also once the bar has gone, to put the buttons back.
  if (shown || barShown_)
    for (auto* ch : children())
      if (ch->slot != "snackBar") liftButtonsIn(*ch);
  // Lets the layout after the bar's removal run the lifting once more; overlapOf then returns 0
  // and the buttons return to rest.
  barShown_ = shown;
  return s;
}

void RenderSnackBarHost::liftButtonsIn(RenderBox& box) const {
  // A host further down looks after its own scaffolds.
  if (dynamic_cast<RenderSnackBarHost*>(&box)) return;
  if (auto* scaffold = dynamic_cast<RenderScaffold*>(&box))
    scaffold->setFabLift(overlapOf(
        *scaffold, {scaffold->size().width, scaffold->size().height - scaffold->bottomBarHeight()}));
  // Goes on below a scaffold too, so one nested in another's body gets its own lift.
  for (auto* ch : box.children()) liftButtonsIn(*ch);
}

// App bar

Size RenderAppBar::performLayout(const BoxConstraints& c) {
  double width = c.hasBoundedWidth() ? c.maxWidth : 0;
  const double h = kToolbarHeight;
  double start = 16, end = width - 16;
  if (auto* leading = childInSlot("leading")) {
    leading->layout({0, 56, 0, h});
    leading->setOffset({(56 - leading->size().width) / 2 + 0, (h - leading->size().height) / 2});
    // The 56-pixel leading column plus a 16-pixel gap.
    start = 72;
  }
  // Actions from the end inward, each as wide as it needs (as in a row): one that centres its
  // content must not spread over the title and the leading button.
  std::vector<RenderBox*> actions;
  for (auto* ch : children())
    if (ch->slot == "action") actions.push_back(ch);
  double at = width - 4;
  for (auto it = actions.rbegin(); it != actions.rend(); ++it) {
    (*it)->layout({0, kUnbounded, 0, h});
    // At width 400, two 48-pixel actions land at 348 and 300, which ends the title's room at 292.
    at -= (*it)->size().width;
    (*it)->setOffset({at, (h - (*it)->size().height) / 2});
  }
  if (!actions.empty()) end = at - 8;
  if (auto* title = childInSlot("title")) {
    double room = std::max(0.0, end - start);
    title->layout({0, room, 0, h});
    double x = start;
    // Centred on the whole bar, then kept between its neighbours: with width 400 and end 292, a
    // 200-pixel title wants 100 but is held to 92. The inner max keeps the upper bound from
    // falling below start, which std::clamp requires.
    if (centerTitle) x = std::clamp((width - title->size().width) / 2, start, std::max(start, end - title->size().width));
    title->setOffset({x, (h - title->size().height) / 2});
  }
  double total = h;
  if (auto* bottom = childInSlot("bottom")) {
    bottom->layout({width, width, 0, kUnbounded});
    bottom->setOffset({0, h});
    total += bottom->size().height;
  }
  return c.constrain({width, total});
}

void RenderAppBar::paint(PaintContext& context, Offset origin) {
  cairo_t* cr = context.cr();
  painting::fillRect(cr, {origin.dx, origin.dy, size().width, size().height}, background);
  // Here elevation only switches a one-pixel line along the bottom edge on or off; its amount
  // doesn't matter.
  if (elevation > 0) painting::fillRect(cr, {origin.dx, origin.dy + size().height - 1, size().width, 1}, Color(0x1f000000));
  paintChildren(context, origin);
}

// Drawer

Size RenderDrawer::performLayout(const BoxConstraints& c) {
  // Narrower constraints win: a 304-pixel drawer in 280 becomes 280.
  double w = std::min(width, c.maxWidth);
  double h = c.hasBoundedHeight() ? c.maxHeight : c.minHeight;
  if (auto* ch = child()) {
    ch->layout(BoxConstraints::tight({w, h}));
    ch->setOffset({});
  }
  return c.constrain({w, h});
}

void RenderDrawer::paint(PaintContext& context, Offset origin) {
  painting::paintDecoration(context.cr(), {origin.dx, origin.dy, size().width, size().height},
                            surface(background, 1, {0, 16, 0, 16}));
  paintChildren(context, origin);
}

// Bottom bar

Size RenderBottomBar::performLayout(const BoxConstraints& c) {
  double width = c.hasBoundedWidth() ? c.maxWidth : 0;
  const auto& items = children();
  // An empty bar avoids the division by zero. Four items in 400 get 100 each, and a 60-pixel item
  // at index 1 sits at 100 + 20 = 120.
  double share = items.empty() ? 0 : width / double(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    items[i]->layout({0, share, 0, kHeight});
    items[i]->setOffset({share * double(i) + (share - items[i]->size().width) / 2,
                         (kHeight - items[i]->size().height) / 2});
  }
  return c.constrain({width, kHeight});
}

void RenderBottomBar::paint(PaintContext& context, Offset origin) {
  cairo_t* cr = context.cr();
  painting::fillRect(cr, {origin.dx, origin.dy, size().width, size().height}, background);
  painting::fillRect(cr, {origin.dx, origin.dy, size().width, 1}, Color(0x1f000000));
  paintChildren(context, origin);
}

// Button

Size RenderButton::performLayout(const BoxConstraints& c) {
  double minW = iconOnly ? 40 : 64, minH = 40;
  BoxConstraints outer = c;
  // A dimension of kUnbounded in fixedSize leaves that axis to the incoming constraints.
  if (fixedSize) outer = c.tighten(fixedSize->width < kUnbounded ? std::optional(fixedSize->width) : std::nullopt,
                                   fixedSize->height < kUnbounded ? std::optional(fixedSize->height) : std::nullopt);
  // Loosened so that a fixed or stretched button doesn't stretch its content, which is centred
  // below instead.
  BoxConstraints inner = outer.deflate(padding).loosen();
  Size content;
  if (auto* ch = child()) {
    ch->layout(inner);
    content = ch->size();
  }
  // With 16 pixels of padding on each side, 80-pixel content gives 112 and 20-pixel content gives
  // the minimum 64. The constraints have the last word over that minimum.
  Size s = outer.constrain({std::max(minW, content.width + padding.horizontal()),
                            std::max(minH, content.height + padding.vertical())});
  if (auto* ch = child())
    ch->setOffset({(s.width - content.width) / 2, (s.height - content.height) / 2});
  return s;
}

void RenderButton::paint(PaintContext& context, Offset origin) {
  Rect r{origin.dx, origin.dy, size().width, size().height};
  BoxDecoration d = surface(background, elevation, radius);
  if (side && side->width > 0) d.border = Border::all(*side);
  if (iconOnly && radius == BorderRadius{}) d.shape = BoxShape::circle;
  // A fully transparent button without border or shadow draws only its child.
  if (background.alpha() > 0 || d.border || !d.boxShadow.empty())
    painting::paintDecoration(context.cr(), r, d);
  paintChildren(context, origin);
}

// Card

Size RenderCard::performLayout(const BoxConstraints& c) {
  BoxConstraints inner = c.deflate(margin);
  // Without a child, the card takes the smallest size its constraints allow inside the margin.
  Size content = inner.smallest();
  if (auto* ch = child()) {
    ch->layout(inner);
    ch->setOffset({margin.left, margin.top});
    content = ch->size();
  }
  return c.constrain({content.width + margin.horizontal(), content.height + margin.vertical()});
}

void RenderCard::paint(PaintContext& context, Offset origin) {
  Rect r{origin.dx + margin.left, origin.dy + margin.top,
         std::max(0.0, size().width - margin.horizontal()),
         std::max(0.0, size().height - margin.vertical())};
  painting::paintDecoration(context.cr(), r, surface(color, elevation, radius));
  // A rounded clip makes Cairo mask everything drawn under it; content that keeps clear of the
  // corners (the usual padded card) needs none. The inset reaches the arcs, plus a pixel for
  // their antialiasing.
  const double corner = std::max({radius.topLeft, radius.topRight, radius.bottomLeft,
                                  radius.bottomRight});
  // Halfway round a corner the arc lies radius * (1 - 1/√2) in from both sides: for 12 that is
  // about 3.51, rounded up to 4, plus 1 makes 5. The largest corner serves for all four.
  const double inset = corner > 0 ? std::ceil(corner * (1 - M_SQRT1_2)) + 1 : 0;
  // Subtracting origin puts the rectangle in the card's own coordinates.
  const Rect clear{r.left - origin.dx + inset, r.top - origin.dy + inset,
                   std::max(0.0, r.width - 2 * inset), std::max(0.0, r.height - 2 * inset)};
  if (childrenPaintWithin(clear)) {
    paintChildren(context, origin);
    return;
  }
  // Save and restore confine the clip to this card; without them it would also cut whatever is
  // painted next.
  cairo_save(context.cr());
  painting::clipRounded(context.cr(), r, radius);
  paintChildren(context, origin);
  cairo_restore(context.cr());
}

// Presses on the margin miss the card itself unless takesHits is set.
bool RenderCard::hitTestSelf(Offset position) const {
  return takesHits || Rect{margin.left, margin.top, size().width - margin.horizontal(),
                           size().height - margin.vertical()}
                          .contains(position);
}

// List tile

Size RenderListTile::performLayout(const BoxConstraints& c) {
  double width = c.hasBoundedWidth() ? c.maxWidth : 0;
  auto* leading = childInSlot("leading");
  auto* title = childInSlot("title");
  auto* subtitle = childInSlot("subtitle");
  auto* trailing = childInSlot("trailing");
  const double pad = 16;
  double start = pad, end = width - pad;
  if (leading) {
    leading->layout({0, 56, 0, kUnbounded});
    // A leading box narrower than 40 still reserves 40, so titles line up at 72 across tiles; one
    // 56 wide moves the title to 88.
    start = pad + std::max(40.0, leading->size().width) + 16;
  }
  if (trailing) {
    // Capped at half the tile, so a wide trailing box can't take all the title's room.
    trailing->layout({0, std::max(0.0, width / 2), 0, kUnbounded});
    end = width - pad - trailing->size().width - 16;
  }
  double room = std::max(0.0, end - start);
  double textH = 0;
  if (title) {
    title->layout({0, room, 0, kUnbounded});
    textH += title->size().height;
  }
  if (subtitle) {
    subtitle->layout({0, room, 0, kUnbounded});
    textH += subtitle->size().height;
  }
  // Dense tiles ignore threeLine; otherwise threeLine wins over the presence of a subtitle.
  double minH = dense ? (subtitle ? 64 : 48) : (threeLine ? 88 : subtitle ? 72 : 56);
  // Text 36 high in a two-line tile needs 52, so the minimum 72 holds and the text starts at 18;
  // text 80 high grows the tile to 96.
  double h = std::max(minH, textH + (dense ? 8 : 16));
  double y = (h - textH) / 2;
  if (title) {
    title->setOffset({start, y});
    y += title->size().height;
  }
  if (subtitle) subtitle->setOffset({start, y});
  if (leading) leading->setOffset({pad, (h - leading->size().height) / 2});
  if (trailing) trailing->setOffset({width - pad - trailing->size().width, (h - trailing->size().height) / 2});
  return c.constrain({width, h});
}

void RenderListTile::paint(PaintContext& context, Offset origin) {
  if (selected) painting::fillRect(context.cr(), {origin.dx, origin.dy, size().width, size().height}, selectedTint);
  paintChildren(context, origin);
}

// Chip

Size RenderChip::performLayout(const BoxConstraints& c) {
  const double h = 32, pad = 12;
  Size content;
  if (auto* ch = child()) {
    ch->layout({0, std::max(0.0, c.maxWidth - 2 * pad), 0, kUnbounded});
    content = ch->size();
  }
  // Content up to 24 high fits the 32-pixel chip; 28 makes it 36.
  Size s = c.constrain({content.width + 2 * pad, std::max(h, content.height + 8)});
  if (auto* ch = child()) ch->setOffset({pad, (s.height - content.height) / 2});
  return s;
}

void RenderChip::paint(PaintContext& context, Offset origin) {
  BoxDecoration d{.borderRadius = BorderRadius::circular(8)};
  // A transparent background leaves the decoration's colour unset, and the outline is drawn either
  // way.
  if (background.alpha() > 0) d.color = background;
  d.border = Border::all({border, 1});
  painting::paintDecoration(context.cr(), {origin.dx, origin.dy, size().width, size().height}, d);
  paintChildren(context, origin);
}

}  // namespace ui
