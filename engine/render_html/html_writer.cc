/*
 * Turns a tree of render elements into HTML text, with layout carried by inline CSS and by class
 * names that the style sheet at the end defines. An element enters through node(), which notes
 * where its markup starts, and write() then picks the tag and style by the kind of its props. Most
 * kinds go through box(), which opens the tag, sends the render children back to node() and closes
 * it. On the way out node() hashes the element's own markup together with its children's ids, so a
 * change deep inside a child leaves the parent's signature alone. A shallow run computes such a
 * hash without writing the children.
 */
#include "engine/render_html/html_writer.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/element.h"
#include "engine/core/navigator.h"
#include "engine/core/overlay.h"
#include "engine/core/semantics.h"
#include "engine/render_html/svg_canvas.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/ink_well.h"
#include "engine/widgets/menus.h"
#include "engine/widgets/page_view.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/slider.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/tabs.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggles.h"
#include "engine/widgets/tooltip.h"

namespace ui::html {

// Fits both element text and double-quoted attribute values, since it replaces both kinds of quote
// as well as the markup characters. A NUL byte is dropped because HTML may not contain one. Other
// bytes pass through unchanged, so UTF-8 sequences stay whole.
void appendEscaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      case '\0': break;
      default: out += c;
    }
  }
}

// The reserve covers text with nothing to escape; the string grows past it when entities are
// added.
std::string escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  appendEscaped(out, text);
  return out;
}

// Formats with at most three decimals and no trailing zeros: 12.5 gives "12.5", 3 gives "3" and
// 0.12345 gives "0.123". NaN and the infinities become "0", so callers that treat an unbounded
// length differently must test for it first with bounded().
std::string cssNumber(double v) {
  if (!std::isfinite(v)) return "0";
  // Every length of every node goes through here: no locale, no format string.
  char buf[48];
  // A number too long for the buffer in fixed notation comes back as an error and is written as
  // "0". to_chars adds no terminator, which is why the string is built from the range up to end.
  auto [end, error] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3);
  if (error != std::errc()) return "0";
  std::string s(buf, end);
  // Zeros are stripped only behind a decimal point, and the loop stops at the point at the latest.
  // "100.000" thus loses its decimals, then the point, and stays "100".
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  // A tiny negative such as -0.0001 is rounded to "-0.000", which the stripping above leaves as
  // "-0".
  if (s == "-0") s = "0";
  return s;
}

// An opaque colour takes the short hex form and the others use rgba(). The opacity goes through
// cssNumber because %f would follow the locale and could print a decimal comma, which would split
// the argument list. The temporary string behind c_str() lives until snprintf returns.
std::string cssColor(Color c) {
  char buf[48];
  if (c.alpha() == 255)
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.red(), c.green(), c.blue());
  else
    std::snprintf(buf, sizeof buf, "rgba(%d,%d,%d,%s)", c.red(), c.green(), c.blue(),
                  cssNumber(c.opacity()).c_str());
  return buf;
}

// Accepts http, https and inline image addresses, plus paths that start with one slash. Anything
// else is refused, including relative names such as "a.png", other schemes, the empty string and a
// lone "/".
bool safeUrl(std::string_view url) {
  auto starts = [&](std::string_view p) {
    if (url.size() < p.size()) return false;
    for (std::size_t i = 0; i < p.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(url[i])) != p[i]) return false;
    return true;
  };
  if (starts("https://") || starts("http://") || starts("data:image/")) return true;
  // A path of this site, not a protocol-relative address.
  return url.size() > 1 && url[0] == '/' && url[1] != '/' && url[1] != '\\';
}

namespace {

// False for an infinite, NaN or kUnbounded length, which means "no limit" and has no CSS length.
// Passed on to px(), an infinity would turn into "0px" and collapse the box.
bool bounded(double v) {
  return std::isfinite(v) && v < kUnbounded;
}

std::string px(double v) {
  return cssNumber(v) + "px";
}

// CSS reads four values clockwise from the top, which is why right comes before bottom and left
// comes last.
std::string boxInsets(const EdgeInsets& e) {
  return px(e.top) + " " + px(e.right) + " " + px(e.bottom) + " " + px(e.left);
}

bool anyInsets(const EdgeInsets& e) {
  return e.left != 0 || e.top != 0 || e.right != 0 || e.bottom != 0;
}

// The order is clockwise from the top left, so bottom right stands before bottom left.
std::string radius(const BorderRadius& r) {
  return px(r.topLeft) + " " + px(r.topRight) + " " + px(r.bottomRight) + " " + px(r.bottomLeft);
}

bool anyRadius(const BorderRadius& r) {
  return r.topLeft != 0 || r.topRight != 0 || r.bottomLeft != 0 || r.bottomRight != 0;
}

// The "safe" keyword makes an overflowing row or column fall back to its start, where scrolling
// can still reach it. The return after the switch serves a value outside the enum.
const char* justify(MainAxisAlignment a) {
  switch (a) {
    case MainAxisAlignment::start: return "flex-start";
    case MainAxisAlignment::end: return "safe flex-end";
    case MainAxisAlignment::center: return "safe center";
    case MainAxisAlignment::spaceBetween: return "space-between";
    case MainAxisAlignment::spaceAround: return "space-around";
    case MainAxisAlignment::spaceEvenly: return "space-evenly";
  }
  return "flex-start";
}

const char* alignItems(CrossAxisAlignment a) {
  switch (a) {
    case CrossAxisAlignment::start: return "flex-start";
    case CrossAxisAlignment::end: return "flex-end";
    case CrossAxisAlignment::center: return "center";
    case CrossAxisAlignment::stretch: return "stretch";
    case CrossAxisAlignment::baseline: return "baseline";
  }
  return "center";
}

// "safe": a child larger than its box starts at the box's start instead of spilling out of
// both ends, where the part before the start could never be scrolled to.
const char* along(double a) {
  // An alignment between the named positions snaps to the nearest of three: 0.3 is centred and 0.8
  // goes to the end. The limits themselves, -0.5 and 0.5, still count as centre.
  return a < -0.5 ? "flex-start" : a > 0.5 ? "safe flex-end" : "safe center";
}

// Writes a declaration just for what the style sets, so that the rest is inherited from the
// surrounding element. The result is raw CSS containing double quotes and must be escaped before
// it goes into a style attribute.
std::string textStyle(const TextStyle& s) {
  std::string css;
  if (s.color) css += "color:" + cssColor(*s.color) + ";";
  if (s.fontSize) css += "font-size:" + px(*s.fontSize) + ";";
  if (s.fontWeight) css += "font-weight:" + std::to_string(*s.fontWeight) + ";";
  if (s.fontFamily && !s.fontFamily->empty()) {
    // The name is put in a CSS string, so characters that could end the string or the declaration
    // are filtered out: "My;Font" becomes "MyFont". The page's own font follows as the fallback.
    css += "font-family:\"";
    for (char c : *s.fontFamily)
      if (std::isalnum(static_cast<unsigned char>(c)) || c == ' ' || c == '-' || c == '_') css += c;
    css += "\",var(--font);";
  }
  if (s.fontStyle == FontStyle::italic) css += "font-style:italic;";
  if (s.letterSpacing) css += "letter-spacing:" + px(*s.letterSpacing) + ";";
  // Written without a unit, which makes it a multiple of the font size instead of a fixed length.
  if (s.height) css += "line-height:" + cssNumber(*s.height) + ";";
  if (s.decoration) {
    switch (*s.decoration) {
      case TextDecoration::underline: css += "text-decoration:underline;"; break;
      case TextDecoration::lineThrough: css += "text-decoration:line-through;"; break;
      case TextDecoration::overline: css += "text-decoration:overline;"; break;
      case TextDecoration::none: css += "text-decoration:none;"; break;
    }
  }
  // Builds a comma-separated list of quoted tags, so the features "tnum" and "zero" give
  // "tnum","zero" as the value. Characters other than letters and digits are dropped from a tag.
  if (!s.fontFeatures.empty()) {
    css += "font-feature-settings:";
    for (std::size_t i = 0; i < s.fontFeatures.size(); ++i) {
      if (i) css += ",";
      css += "\"";
      for (char c : s.fontFeatures[i])
        if (std::isalnum(static_cast<unsigned char>(c))) css += c;
      css += "\"";
    }
    css += ";";
  }
  return css;
}

// The first shadow brings the property name and later ones a comma, because CSS takes all shadows
// of a box in one declaration. An empty list gives an empty string and no stray semicolon.
std::string shadows(const std::vector<BoxShadow>& list) {
  std::string css;
  for (const auto& s : list) {
    css += css.empty() ? "box-shadow:" : ",";
    css += px(s.offset.dx) + " " + px(s.offset.dy) + " " + px(s.blurRadius) + " " +
           px(s.spreadRadius) + " " + cssColor(s.color);
  }
  if (!css.empty()) css += ";";
  return css;
}

// The shadow falls straight down and its blur grows with the height: elevation 4 gives an offset
// of 4px and a blur of 10px. Zero or less draws none.
std::string elevationShadow(double elevation) {
  if (elevation <= 0) return "";
  return "box-shadow:0 " + px(elevation) + " " + px(elevation * 2.5) + " rgba(0,0,0,.2);";
}

// The circle shape takes precedence over any borderRadius, since both end up in the same CSS
// property.
std::string decorationStyle(const BoxDecoration& d) {
  std::string css;
  if (d.color) css += "background:" + cssColor(*d.color) + ";";
  if (d.border) {
    // Sides are written one by one because they may differ in width and colour. A side that is
    // absent or has no width adds nothing.
    auto side = [&](const char* name, const std::optional<BorderSide>& b) {
      if (b && b->width > 0)
        css += std::string("border-") + name + ":" + px(b->width) + " solid " + cssColor(b->color) + ";";
    };
    side("top", d.border->top);
    side("right", d.border->right);
    side("bottom", d.border->bottom);
    side("left", d.border->left);
  }
  if (d.shape == BoxShape::circle)
    css += "border-radius:50%;";
  else if (d.borderRadius && anyRadius(*d.borderRadius))
    css += "border-radius:" + radius(*d.borderRadius) + ";";
  css += shadows(d.boxShadow);
  return css;
}

// A minimum of zero and an unbounded maximum are left out, as they restrict nothing.
std::string constraintsStyle(const BoxConstraints& c) {
  std::string css;
  if (c.minWidth > 0) css += "min-width:" + px(c.minWidth) + ";";
  if (bounded(c.maxWidth)) css += "max-width:" + px(c.maxWidth) + ";";
  if (c.minHeight > 0) css += "min-height:" + px(c.minHeight) + ";";
  if (bounded(c.maxHeight)) css += "max-height:" + px(c.maxHeight) + ";";
  return css;
}

// A size has three cases: absent writes nothing, a finite one is fixed and kept from shrinking,
// and an unbounded one fills the space. Filling means stretching for the width and growing for the
// height, which suits the column that boxes are by default. A width of 200 alone gives
// "width:200px;max-width:100%;flex-shrink:0;".
std::string sizeStyle(std::optional<double> w, std::optional<double> h) {
  std::string css;
  // A parent's limits win over a box's own width, as they do in the engine's layout.
  if (w) css += bounded(*w) ? "width:" + px(*w) + ";max-width:100%;flex-shrink:0;" : "align-self:stretch;";
  if (h) css += bounded(*h) ? "height:" + px(*h) + ";flex-shrink:0;" : "flex-grow:1;";
  return css;
}

// The direction a node's children are laid along (every box is a flex container).
bool horizontalParent(const RenderElement* parent) {
  // The root, and a child of anything but a flex or a wrap, counts as lying in a column.
  if (!parent) return false;
  if (auto* f = parent->propsAs<FlexProps>()) return f->direction == Axis::horizontal;
  if (auto* w = parent->propsAs<WrapProps>()) return w->direction == Axis::horizontal;
  return false;
}

// Render descendants of one element child (through the composites between).
void collectRender(const Element& e, std::vector<const RenderElement*>& out) {
  // The walk stops at the first render element on a branch, so what lies below it stays that
  // element's own business. A composite with several children can add more than one entry.
  if (auto* r = e.asRender()) {
    out.push_back(r);
    return;
  }
  e.visitChildren([&](Element& child) { collectRender(child, out); });
}

// A render child with the name of the place it fills in its parent's widget. The pointer borrows
// from the element tree, so a list of these must not outlive a change to that tree.
struct Child {
  const RenderElement* node;
  std::string slot;
};

// Lists the nearest render elements below e in child order. Markup, tab positions and page
// positions are all counted in this order.
std::vector<Child> childrenOf(const RenderElement& e) {
  std::vector<Child> out;
  const auto& kids = e.elementChildren();
  for (std::size_t i = 0; i < kids.size(); ++i) {
    if (!kids[i]) continue;
    std::vector<const RenderElement*> found;
    collectRender(*kids[i], found);
    // The name is looked up by the position among the element children, not by the position in
    // out. A skipped null child therefore doesn't shift the names of those after it, and all
    // render elements found under one child share its slot.
    std::string slot = e.renderWidget().slotName(i);
    for (auto* r : found) out.push_back({r, slot});
  }
  return out;
}

// Pointer and drag callbacks don't count here; drawable() looks at those. Null callbacks mean not
// tappable.
bool tappable(const GestureCallbacks* g) {
  return g && (g->onTap || g->onDoubleTap || g->onLongPress || g->onSecondaryTap);
}

// e's props when it is a primitive of kind P: its kind, a short name, is compared before the
// cast, which across libraries compares type names and ran for every kind of every node.
template <typename P>
const P* as(const RenderElement& e) {
  return std::strcmp(e.kind(), P::kind) == 0 ? e.propsAs<P>() : nullptr;
}

// Something the person presses, types into or scrolls.
bool control(const RenderElement& e) {
  return tappable(e.gestures()) || as<ButtonProps>(e) || as<EditableTextProps>(e) ||
         as<ToggleProps>(e) || as<DropdownProps>(e) || as<SliderProps>(e) ||
         as<ListViewProps>(e) || as<SingleChildScrollViewProps>(e);
}

// Searches below e and leaves e itself out. It goes down through render elements that are no
// controls as well as through composites.
bool holdsControl(const Element& e) {
  bool found = false;
  e.visitChildren([&](Element& child) {
    // The visit can't be broken off, so once something is found the remaining children return at
    // once and can't reset the result.
    if (found) return;
    if (auto* r = child.asRender(); r && control(*r)) found = true;
    else found = holdsControl(child);
  });
  return found;
}

// A surface drawn on with the pointer (a signature): a raw listener or a detector of drags.
// Lists, pages and fields drag too, but the browser scrolls, swipes and selects those itself.
bool drawable(const RenderElement& e) {
  const std::string_view kind = e.kind();
  // Both kinds are matched by name, and other kinds with drag callbacks are ruled out here before
  // their callbacks are looked at.
  if (kind != "Listener" && kind != "GestureDetector") return false;
  const GestureCallbacks* g = e.gestures();
  if (!g) return false;
  // A drag that only keeps a swipe from the page around it draws nothing.
  if (g->panAxis) return false;
  if (!g->onPointer && !g->onPanStart && !g->onPanUpdate && !g->onPanEnd) return false;
  // A drag around controls moves what holds them (a sheet's height): the page's clicks and
  // scrolls go to the controls.
  return !holdsControl(e);
}

// Holds the state of one run over a tree. It keeps references to the output string and the
// options, so both must outlive it.
class Writer {
 public:
  Writer(std::string& out, const WriteOptions& o) : out_(out), o_(o) {}

  // Every element's markup is written through here, whether it is the starting one or a child
  // reached from write(). It surrounds write() with a frame, so that the hash can tell the
  // element's own markup from its children's.
  void node(const RenderElement& e, const std::string& slot = {}) {
    // In shallow mode the starting element finds no open frame and is written as usual. Its
    // children find one, so they leave an empty range and their id, which is all that the parent's
    // hash needs.
    if (shallow_ && !frames_.empty()) {
      frames_.back().children.push_back({out_.size(), out_.size(), e.id()});
      return;
    }
    // The start is kept as an offset because the output string may move in memory as it grows.
    frames_.push_back({out_.size(), {}});
    write(e, slot);
    Frame f = std::move(frames_.back());
    frames_.pop_back();
    const std::size_t end = out_.size();
    // Its own markup, each child's replaced by the child's id.
    std::size_t h = std::hash<std::uint64_t>{}(e.id());
    // Walks the pieces between the children. With markup at 0 to 36 and children at 5 to 20 and 20
    // to 30, it mixes in 0 to 5, the first id, the empty piece at 20, the second id, and then 30
    // to 36 after the loop.
    std::size_t at = f.start;
    // Each step depends on the hash so far, so reordering the children changes the result. Values
    // of std::hash need to agree only within one run of the program, so signatures are not for
    // storing or for comparing between processes.
    auto mix = [&](std::string_view piece) {
      h ^= std::hash<std::string_view>{}(piece) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    };
    for (const auto& c : f.children) {
      mix(std::string_view(out_).substr(at, c.start - at));
      mix(std::to_string(c.id));
      at = c.end;
    }
    mix(std::string_view(out_).substr(at, end - at));
    // The parent gets the range of this markup so that it can leave it out of its own hash.
    if (!frames_.empty()) frames_.back().children.push_back({f.start, end, e.id()});
    // Children finish before their parent, so their entries are stored first. A shallow run would
    // store just the starting element.
    if (o_.signatures) (*o_.signatures)[e.id()] = h;
    // The outermost element finishes last, so after the outer call this holds its signature.
    last_ = h;
  }

  // Zero until an element has been written.
  std::size_t lastSignature() const { return last_; }
  // Children are left out: only the node's own markup is written.
  void setShallow() { shallow_ = true; }

 private:
  // A half-open range of offsets into the output, empty when the child was left out in shallow
  // mode.
  struct ChildRange {
    std::size_t start, end;
    std::uint64_t id;
  };
  // An element whose markup is still being written, with the children it has met so far in output
  // order.
  struct Frame {
    std::size_t start;
    std::vector<ChildRange> children;
  };
  // A stack with one entry for each element being written; the back one collects the children that
  // are finishing now.
  std::vector<Frame> frames_;
  std::size_t last_ = 0;
  bool shallow_ = false;

  // Fills a Tag with style and attributes by kind, then opens it. The first matching branch wins,
  // and a kind that none knows becomes a plain box that still shows its children.
  void write(const RenderElement& e, const std::string& slot) {
    const std::string_view kind = e.kind();
    Tag t;
    t.e = &e;
    t.slot = slot;
    const RenderElement* parent = e.renderParent();
    const bool inRow = horizontalParent(parent);
    // The parent is asked, not a state left behind by it, so a tab written on its own gets the
    // same attributes as one written with its bar.
    if (auto* bar = parent ? parent->propsAs<TabBarPrimitiveProps>() : nullptr) {
      // A tab says whether it is the current one; the sheet draws its indicator.
      auto tabs = childrenOf(*parent);
      bool current = false;
      // The bar's index counts render children, so this element's position has to be found in the
      // same list.
      for (std::size_t i = 0; i < tabs.size(); ++i)
        if (tabs[i].node == &e) current = static_cast<int>(i) == bar->index;
      // Kept in mark_ and not in the tag's attributes because the gesture branch further down
      // needs to know that this element is a tab.
      mark_ = current ? " role=\"tab\" aria-selected=\"true\"" : " role=\"tab\" aria-selected=\"false\"";
    }

    // An empty, undisplayed element still carries the id, so the node keeps its place in the page
    // while its children are not written at all.
    if (e.renderWidget().hidesChildren()) {
      open(t, "div", "hide");
      close("div");
      return;
    }

    if (auto* p = as<FlexProps>(e)) {
      bool row = p->direction == Axis::horizontal;
      t.style += row ? "flex-direction:row;" : "flex-direction:column;";
      t.style += std::string("justify-content:") + justify(p->mainAxisAlignment) + ";";
      t.style += std::string("align-items:") + alignItems(p->crossAxisAlignment) + ";";
      if (p->spacing > 0) t.style += "gap:" + px(p->spacing) + ";";
      // Taking all the space means growing when the parent runs the same way, and stretching when
      // it runs across. A row in a column is stretched to the full width, while a column in a
      // column grows in height.
      if (p->mainAxisSize == MainAxisSize::max) t.style += row == inRow ? "flex-grow:1;" : "align-self:stretch;";
      box(t, "div", row ? "row" : "col");
    } else if (auto* p = as<FlexibleProps>(e)) {
      // A tight fit starts from a basis of 0, so space is shared purely by factor: factors 2 and 1
      // split 300px into 200 and 100. A loose fit starts from the content's size.
      t.style += "flex:" + std::to_string(p->flex) + (p->fit == FlexFit::tight ? " 1 0;" : " 1 auto;");
      // A flex item by default refuses to become smaller than its content; the zero minimum along
      // the parent's direction lets it shrink.
      if (inRow) t.style += "min-width:0;"; else t.style += "min-height:0;";
      box(t, "div", "fx");
    } else if (auto* p = as<StackProps>(e)) {
      // The stack is a grid whose children share one cell, so the items properties align every
      // child within that cell, first across and then down.
      t.style += std::string("justify-items:") + along(p->alignment.x) + ";align-items:" + along(p->alignment.y) + ";";
      // These come after the alignment above and override it, since the later declaration of a
      // property wins.
      if (p->fit == StackFit::expand) t.style += "justify-items:stretch;align-items:stretch;flex-grow:1;";
      if (p->clipBehavior != Clip::none) t.style += "overflow:hidden;";
      box(t, "div", "stk");
    } else if (auto* p = as<PositionedProps>(e)) {
      // An edge that isn't given is left out, so it stays automatic and the other edges and the
      // size decide the position.
      auto edge = [&](const char* n, const std::optional<double>& v) {
        if (v) t.style += std::string(n) + ":" + px(*v) + ";";
      };
      edge("left", p->left); edge("top", p->top); edge("right", p->right); edge("bottom", p->bottom);
      edge("width", p->width); edge("height", p->height);
      box(t, "div", "pos");
    } else if (auto* p = as<AlignProps>(e)) {
      // Laid along a row, so the first keyword places the child across and the second down.
      t.style += std::string("justify-content:") + along(p->alignment.x) + ";align-items:" + along(p->alignment.y) + ";";
      box(t, "div", "al");
    } else if (auto* p = as<PaddingProps>(e)) {
      if (anyInsets(p->padding)) t.style += "padding:" + boxInsets(p->padding) + ";";
      box(t, "div", "b");
    } else if (auto* p = as<SizedBoxProps>(e)) {
      t.style += sizeStyle(p->width, p->height);
      box(t, "div", "b");
    } else if (auto* p = as<ConstrainedBoxProps>(e)) {
      t.style += constraintsStyle(p->constraints);
      // With a limit of 400 the box is 400 wide in a parent of 1000 and 300 wide in a parent of
      // 300. Without the full width it could shrink to its content.
      if (bounded(p->constraints.maxWidth)) t.style += "width:100%;";
      box(t, "div", "b");
    } else if (auto* p = as<ContainerProps>(e)) {
      if (anyInsets(p->margin)) t.style += "margin:" + boxInsets(p->margin) + ";";
      if (anyInsets(p->padding)) t.style += "padding:" + boxInsets(p->padding) + ";";
      if (p->color) t.style += "background:" + cssColor(*p->color) + ";";
      // Comes after the plain colour, so a decoration that has its own colour replaces it.
      if (p->decoration) t.style += decorationStyle(*p->decoration);
      t.style += sizeStyle(p->width, p->height);
      // Must follow the size: a given width also writes max-width:100%, and a bounded maximum from
      // the constraints has to override that.
      if (p->constraints) t.style += constraintsStyle(*p->constraints);
      // A container is laid out as a column, so the main axis takes the vertical alignment and the
      // cross axis the horizontal one, the reverse of the Align case.
      if (p->alignment)
        t.style += std::string("justify-content:") + along(p->alignment->y) + ";align-items:" + along(p->alignment->x) + ";";
      if (p->clipBehavior != Clip::none) t.style += "overflow:hidden;";
      box(t, "div", "b");
    } else if (auto* p = as<WrapProps>(e)) {
      bool row = p->direction == Axis::horizontal;
      t.style += row ? "flex-direction:row;" : "flex-direction:column;";
      // Spacing separates children within a run and runSpacing separates the runs. In a horizontal
      // wrap these are the column gap and the row gap; in a vertical one they trade places.
      t.style += "column-gap:" + px(row ? p->spacing : p->runSpacing) + ";row-gap:" + px(row ? p->runSpacing : p->spacing) + ";";
      // Indexed by the enum's numeric value, so the entries must keep the order of the enum.
      static const char* wrapJustify[] = {"flex-start", "flex-end", "center", "space-between", "space-around", "space-evenly"};
      t.style += std::string("justify-content:") + wrapJustify[static_cast<int>(p->alignment)] + ";";
      box(t, "div", "wrap");
    } else if (auto* p = as<ClipRRectProps>(e)) {
      t.style += "border-radius:" + radius(p->borderRadius) + ";overflow:hidden;";
      // A clip takes its parent's limits, as in the engine: a picture in a box of fixed height
      // is fitted inside it rather than cut off at the box's edge.
      if (!inRow) t.style += "min-height:0;";
      box(t, "div", "b");
    } else if (auto* p = as<OpacityProps>(e)) {
      t.style += "opacity:" + cssNumber(p->opacity) + ";";
      box(t, "div", "b");
    } else if (auto* p = as<TransformProps>(e)) {
      // CSS applies the functions from right to left, so the box is scaled first and then moved,
      // and the distances are not scaled. A fractional shift is relative to the box itself: 0.5
      // becomes 50%.
      std::string tr;
      if (p->translate.dx != 0 || p->translate.dy != 0) tr += "translate(" + px(p->translate.dx) + "," + px(p->translate.dy) + ") ";
      if (p->fractionalTranslate.dx != 0 || p->fractionalTranslate.dy != 0)
        tr += "translate(" + cssNumber(p->fractionalTranslate.dx * 100) + "%," + cssNumber(p->fractionalTranslate.dy * 100) + "%) ";
      if (p->scale != 1) tr += "scale(" + cssNumber(p->scale) + ")";
      // Nothing is written when the transform changes nothing. Even an identity transform would
      // make the box the reference for fixed-position descendants, such as a dialog, and shift
      // them.
      if (!tr.empty()) t.style += "transform:" + tr + ";";
      box(t, "div", "b");
    } else if (auto* p = as<IgnorePointerProps>(e)) {
      // The class gives this element no box of its own, but pointer-events is inherited, so the
      // children are still affected.
      if (p->ignoring) t.style += "pointer-events:none;";
      box(t, "div", "pass");
    } else if (auto* p = as<RawTextProps>(e)) {
      text(t, *p);
    } else if (auto* p = as<IconProps>(e)) {
      icon(t, *p);
    } else if (auto* p = as<ImageProps>(e)) {
      image(t, *p);
    } else if (auto* p = as<ButtonProps>(e)) {
      button(t, *p);
    } else if (auto* p = as<ToggleProps>(e)) {
      toggle(t, *p);
    } else if (auto* p = as<DropdownProps>(e)) {
      dropdown(t, *p);
    } else if (auto* p = as<EditableTextProps>(e)) {
      field(t, *p);
    } else if (auto* p = as<SliderProps>(e)) {
      slider(t, *p);
    } else if (auto* p = as<SingleChildScrollViewProps>(e)) {
      t.attrs += p->scrollDirection == Axis::horizontal ? " data-sx" : " data-sy";
      // The scroll class lays its content out as a column, so only the horizontal case has to set
      // a direction.
      t.style += p->scrollDirection == Axis::horizontal ? "overflow-x:auto;flex-direction:row;" : "overflow-y:auto;";
      if (anyInsets(p->padding)) t.style += "padding:" + boxInsets(p->padding) + ";";
      box(t, "div", "scr");
    } else if (auto* p = as<ListViewProps>(e)) {
      list(t, e, *p);
    } else if (auto* p = as<CustomPaintProps>(e)) {
      paint(t, *p);
    } else if (auto* p = as<ScaffoldPrimitiveProps>(e)) {
      t.style += "background:" + cssColor(p->backgroundColor) + ";";
      box(t, "div", "scaf");
    } else if (auto* p = as<AppBarPrimitiveProps>(e)) {
      t.style += "background:" + cssColor(p->backgroundColor) + ";color:" + cssColor(p->foregroundColor) + ";";
      t.style += elevationShadow(p->elevation);
      if (p->centerTitle) t.attrs += " data-center";
      box(t, "header", "bar");
    } else if (auto* p = as<CardPrimitiveProps>(e)) {
      t.style += "background:" + cssColor(p->color) + ";";
      if (anyRadius(p->borderRadius)) t.style += "border-radius:" + radius(p->borderRadius) + ";";
      if (anyInsets(p->margin)) t.style += "margin:" + boxInsets(p->margin) + ";";
      t.style += elevationShadow(p->elevation);
      box(t, "section", "card");
    } else if (auto* p = as<DividerProps>(e)) {
      bool across = p->axis == Axis::vertical;
      std::string colour = p->color ? cssColor(*p->color) : "var(--divider)";
      // The line is a border, and the space around it makes up the rest. A horizontal divider of
      // height 16 and thickness 1 gets margins of 7.5px, which add up to 16 again; a vertical one
      // uses the height value as its width.
      t.style += across ? "width:" + px(p->height) + ";border-left:" + px(p->thickness) + " solid " + colour + ";"
                        : "margin:" + px((p->height - p->thickness) / 2) + " 0;border-top:" + px(p->thickness) + " solid " + colour + ";";
      // An hr element is void in HTML, so it gets no closing tag and no children.
      open(t, "hr", across ? "vdiv" : "div");
    } else if (auto* p = as<ListTilePrimitiveProps>(e)) {
      if (p->selected) t.attrs += " aria-selected=\"true\"";
      if (!p->enabled) t.attrs += " aria-disabled=\"true\"";
      if (p->dense) t.attrs += " data-dense";
      box(t, "div", "tile");
    } else if (auto* p = as<InkWellPrimitiveProps>(e)) {
      if (anyRadius(p->borderRadius)) t.style += "border-radius:" + radius(p->borderRadius) + ";";
      // An ink well that can't be clicked leaves no box in the layout and so gets no hover colour.
      box(t, "div", p->clickable ? "ink" : "pass");
    } else if (auto* p = as<ChipPrimitiveProps>(e)) {
      t.style += "background:" + cssColor(p->backgroundColor) + ";border-color:" + cssColor(p->borderColor) + ";";
      if (p->selected) t.attrs += " aria-pressed=\"true\"";
      box(t, "span", "chip");
    } else if (auto* p = as<ProgressProps>(e)) {
      progress(t, *p);
    } else if (auto* p = as<TooltipPrimitiveProps>(e)) {
      if (!p->message.empty()) attr(t, "title", p->message);
      box(t, "div", "pass");
    } else if (auto* p = as<SemanticsProps>(e)) {
      semantics(t, *p);
    } else if (auto* p = as<ModalBarrierProps>(e)) {
      t.style += "background:" + cssColor(p->color) + ";";
      if (!p->semanticsLabel.empty()) attr(t, "aria-label", p->semanticsLabel);
      box(t, "div", "barrier");
    } else if (as<OverlayProps>(e)) {
      box(t, "div", "ovl");
    } else if (auto* p = as<AlertDialogPrimitiveProps>(e)) {
      t.style += "background:" + cssColor(p->backgroundColor) + ";";
      if (p->width) t.style += "width:" + px(*p->width) + ";";
      // The open attribute shows the dialog without any script. Shown this way it isn't lifted
      // into the browser's top layer, so the z-index values in the sheet put it above the barrier.
      t.attrs += " open aria-modal=\"true\"";
      open(t, "dialog", "dlg");
      // The actions share one row at the end, as the dialog lays them out.
      auto kids = childrenOf(e);
      // The row opens at the first action and closes after the last child, so any child that
      // followed an action would land in the row too. The wrapper belongs to the dialog's own
      // markup and is part of its signature.
      bool actions = false;
      for (const auto& c : kids) {
        if (c.slot == "action" && !actions) {
          out_ += "<div class=\"acts\">";
          actions = true;
        }
        node(*c.node, c.slot);
      }
      if (actions) out_ += "</div>";
      close("dialog");
    } else if (auto* p = as<BottomSheetProps>(e)) {
      if (p->backgroundColor) t.style += "background:" + cssColor(*p->backgroundColor) + ";";
      // A factor of 0.5 gives 50vh, and being inline it overrides the limit in the sheet.
      if (p->heightFactor) t.style += "max-height:" + cssNumber(*p->heightFactor * 100) + "vh;";
      t.attrs += " open aria-modal=\"true\"";
      box(t, "dialog", "sheet");
    } else if (auto* p = as<PopupMenuProps>(e)) {
      t.style += "background:" + cssColor(p->backgroundColor) + ";";
      t.attrs += " open role=\"menu\"";
      box(t, "dialog", "menu");
    } else if (as<SnackBarHostProps>(e)) {
      box(t, "div", "snackhost");
    } else if (auto* p = as<SnackBarPrimitiveProps>(e)) {
      t.style += "background:" + cssColor(p->backgroundColor) + ";";
      t.attrs += " role=\"status\"";
      box(t, "div", "snack");
    } else if (auto* p = as<DrawerProps>(e)) {
      t.style += "width:" + px(p->width) + ";";
      if (p->backgroundColor) t.style += "background:" + cssColor(*p->backgroundColor) + ";";
      box(t, "nav", "drawer");
    } else if (auto* p = as<TabBarPrimitiveProps>(e)) {
      t.attrs += " role=\"tablist\"";
      // Handed over as a custom property because the sheet draws the line under the selected tab,
      // and it can't know the colour itself.
      t.style += "--ind:" + cssColor(p->indicatorColor) + ";";
      if (p->labelColor) t.style += "color:" + cssColor(*p->labelColor) + ";";
      box(t, "div", "tabs");
    } else if (auto* p = as<TabBarViewPrimitiveProps>(e)) {
      pages(t, e, p->index);
    } else if (as<PageViewPrimitiveProps>(e)) {
      // Its pages out of view are offstage: only the current one shows.
      box(t, "div", "pages");
    } else if (auto* p = as<ErrorProps>(e)) {
      open(t, "div", "err");
      appendEscaped(out_, p->message);
      close("div");
    } else if (auto* p = as<ListItemProps>(e)) {
      // A real box, so the script can tell which rows are in view.
      if (!p->separator) t.attrs += " data-i=\"" + std::to_string(p->index) + "\"";
      box(t, "div", "b");
    } else if (kind == "GestureDetector" || kind == "Listener" || kind == "LayoutBuilder" ||
               kind == "RefreshIndicator" || kind == "Offstage" || kind == "page" ||
               kind == "dialog" || kind == "bottomSheet" || kind == "popup") {
      // Drawn on: a box of its own, whose corner the strokes' points are measured from.
      drawing_ = drawable(e);
      // The "pass" class makes an element without a box, which lets the child take part directly
      // in the layout around it. A drawing surface needs a box to measure points from, and a tab
      // needs one to show its indicator, so these two get a real one.
      box(t, "div", drawing_ || !mark_.empty() ? "b" : "pass");
    } else {
      box(t, "div", "b");
    }
  }

  // What open() needs for one start tag. The element must be set, as its id and gestures are read
  // there. The style is raw CSS that open() escapes, whereas attrs goes out as it stands, so its
  // values must be escaped already.
  struct Tag {
    const RenderElement* e = nullptr;
    std::string slot;
    std::string style;
    std::string attrs;
  };

  // Adds a leading space, so attributes can be chained in any order. Only the value is escaped;
  // the name has to be a plain literal.
  void attr(Tag& t, std::string_view name, std::string_view value) {
    t.attrs += " ";
    t.attrs += name;
    t.attrs += "=\"";
    appendEscaped(t.attrs, value);
    t.attrs += "\"";
  }

  // Writes the start tag and uses up mark_ and drawing_. Both are cleared here, before any
  // children are written, so they apply to this one element and don't leak into its content.
  void open(const Tag& t, const char* tag, std::string_view cls) {
    const GestureCallbacks* g = t.e->gestures();
    out_ += "<";
    out_ += tag;
    out_ += " data-n=\"" + std::to_string(t.e->id()) + "\" class=\"";
    out_ += cls;
    if (tappable(g)) out_ += " tap";
    out_ += "\"";
    // A slot name that begins with a digit, such as a plain position, is not written. The rules in
    // the sheet select by words such as "title" or "body".
    if (!t.slot.empty() && !std::isdigit(static_cast<unsigned char>(t.slot[0]))) {
      out_ += " data-slot=\"";
      appendEscaped(out_, t.slot);
      out_ += "\"";
    }
    if (tappable(g)) out_ += " data-t";
    if (drawing_) out_ += " data-p";
    drawing_ = false;
    out_ += mark_;
    mark_.clear();
    out_ += t.attrs;
    if (!t.style.empty()) {
      out_ += " style=\"";
      // The style can hold quoted font names, and an unescaped quote would end the attribute
      // early.
      appendEscaped(out_, t.style);
      out_ += "\"";
    }
    out_ += ">";
  }

  // Meant for elements with content. The void ones written here, hr, img and input, are opened and
  // never closed.
  void close(const char* tag) {
    out_ += "</";
    out_ += tag;
    out_ += ">";
  }

  void children(const RenderElement& e) {
    for (const auto& c : childrenOf(e)) node(*c.node, c.slot);
  }

  // The common path for an element that just wraps its children. The tag must be complete when it
  // is passed in, as it is written at once.
  void box(const Tag& t, const char* tag, std::string_view cls) {
    open(t, tag, cls);
    children(*t.e);
    close(tag);
  }

  void text(Tag& t, const RawTextProps& p) {
    t.style += textStyle(p.style);
    switch (p.textAlign) {
      case TextAlign::center: t.style += "text-align:center;"; break;
      case TextAlign::end: case TextAlign::right: t.style += "text-align:end;"; break;
      case TextAlign::justify: t.style += "text-align:justify;"; break;
      default: break;
    }
    // An absent maxLines compares unequal to 1, so text without a limit still wraps.
    if (!p.softWrap || p.maxLines == 1) t.style += "white-space:nowrap;";
    // One line can use text-overflow, which relies on the nowrap set above. For several lines that
    // has no effect, so the line clamp and the box display it depends on are used instead.
    if (p.maxLines && p.overflow == TextOverflow::ellipsis) {
      if (*p.maxLines == 1)
        t.style += "overflow:hidden;text-overflow:ellipsis;";
      else
        t.style += "display:-webkit-box;-webkit-box-orient:vertical;overflow:hidden;-webkit-line-clamp:" +
                   std::to_string(*p.maxLines) + ";";
    }
    open(t, "span", "txt");
    if (p.spans.empty()) {
      appendEscaped(out_, p.text);
    } else {
      for (std::size_t i = 0; i < p.spans.size(); ++i) {
        const auto& s = p.spans[i];
        // A span that can be tapped becomes a link carrying its index. The index counts all spans,
        // tappable or not, so it can be used directly on p.spans.
        out_ += s.onTap ? "<a href=\"#\" data-s=\"" + std::to_string(i) + "\"" : std::string("<span");
        // A span in the paragraph's own style inherits it.
        std::string css = s.style == p.style ? std::string() : textStyle(s.style);
        if (!css.empty()) {
          out_ += " style=\"";
          appendEscaped(out_, css);
          out_ += "\"";
        }
        out_ += ">";
        appendEscaped(out_, s.text);
        out_ += s.onTap ? "</a>" : "</span>";
      }
    }
    close("span");
  }

  void icon(Tag& t, const IconProps& p) {
    // The width and height match the font size, so the icon takes up its square even before the
    // icon font has loaded.
    t.style += "font-size:" + px(p.size) + ";width:" + px(p.size) + ";height:" + px(p.size) +
               ";color:" + cssColor(p.color) + ";";
    t.style += p.icon.fontFamily == kMaterialIconsFamily ? "font-family:\"Material Icons\";"
                                                          : "font-family:\"" + escapedFamily(p.icon.fontFamily) + "\";";
    // Without a label the icon is hidden from screen readers, which would otherwise try to read
    // out a private character.
    if (p.semanticLabel.empty())
      t.attrs += " aria-hidden=\"true\"";
    else {
      t.attrs += " role=\"img\"";
      attr(t, "aria-label", p.semanticLabel);
    }
    open(t, "i", "ic");
    // The glyph is written as a hexadecimal character reference, so code point 0xe5cd becomes
    // "&#xe5cd;".
    out_ += "&#x";
    char buf[16];
    std::snprintf(buf, sizeof buf, "%x", p.icon.codePoint);
    out_ += buf;
    out_ += ";";
    close("i");
  }

  // Keeps letters, digits and spaces, so the name can't close the CSS string it is placed in.
  static std::string escapedFamily(const std::string& f) {
    std::string s;
    for (char c : f)
      if (std::isalnum(static_cast<unsigned char>(c)) || c == ' ') s += c;
    return s;
  }

  void image(Tag& t, const ImageProps& p) {
    t.style += sizeStyle(p.width, p.height);
    // Indexed by the enum's numeric value, so the order must follow the enum; several fits share
    // "cover".
    static const char* fits[] = {"fill", "contain", "cover", "cover", "cover", "none", "scale-down"};
    t.style += std::string("object-fit:") + fits[static_cast<int>(p.fit)] + ";";
    std::string src;
    // The browser fetches an address itself unless it needs headers only the server has.
    if (p.source.kind == ImageSource::Kind::network && p.source.headers.empty() && safeUrl(p.source.path)) {
      src = p.source.path;
    } else if (auto bytes = p.loadedBytes ? p.loadedBytes : p.source.bytes) {
      // Loaded bytes take precedence over those given with the source. A network image that the
      // browser can't fetch itself also ends up here, once its bytes are present.
      src = dataUrl(*bytes);
    } else if (p.source.kind == ImageSource::Kind::asset && !p.source.path.empty()) {
      src = "/_/assets/" + p.source.path;
      // A path with two dots in a row anywhere is dropped, so it can't climb out of the asset
      // folder.
      if (!safeUrl(src) || src.find("..") != std::string::npos) src.clear();
    }
    // With no source yet, the element is still written with its id and size, so the layout keeps
    // its place.
    if (!src.empty()) attr(t, "src", src);
    t.attrs += " alt=\"\"";
    open(t, "img", "img");
  }

  // Base64-encodes the bytes into an address that needs no request. The type is told from the
  // leading bytes, with the size checked before they are read, and anything not recognised is
  // labelled as PNG.
  static std::string dataUrl(const std::vector<std::uint8_t>& bytes) {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const char* mime = "image/png";
    if (bytes.size() > 2 && bytes[0] == 0xff && bytes[1] == 0xd8) mime = "image/jpeg";
    if (bytes.size() > 3 && bytes[0] == 'G' && bytes[1] == 'I' && bytes[2] == 'F') mime = "image/gif";
    if (bytes.size() > 12 && std::memcmp(bytes.data() + 8, "WEBP", 4) == 0) mime = "image/webp";
    std::string s = std::string("data:") + mime + ";base64,";
    // Every group of three bytes, including a last incomplete one, becomes four characters: 4
    // bytes need (4 + 2) / 3 * 4 = 8.
    s.reserve(s.size() + (bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
      // Packs up to three bytes into 24 bits and reads them back as four groups of six. A single
      // byte 'M' (0x4d) gives the indices 19 and 16 and then two fill characters: "TQ==".
      std::uint32_t v = std::uint32_t(bytes[i]) << 16;
      if (i + 1 < bytes.size()) v |= std::uint32_t(bytes[i + 1]) << 8;
      if (i + 2 < bytes.size()) v |= bytes[i + 2];
      s += table[(v >> 18) & 63];
      s += table[(v >> 12) & 63];
      s += i + 1 < bytes.size() ? table[(v >> 6) & 63] : '=';
      s += i + 2 < bytes.size() ? table[v & 63] : '=';
    }
    return s;
  }

  void button(Tag& t, const ButtonProps& p) {
    t.style += "background:" + cssColor(p.backgroundColor) + ";color:" + cssColor(p.foregroundColor) + ";";
    if (anyInsets(p.padding)) t.style += "padding:" + boxInsets(p.padding) + ";";
    if (anyRadius(p.borderRadius)) t.style += "border-radius:" + radius(p.borderRadius) + ";";
    // Written inline because the button class removes the border.
    if (p.side) t.style += "border:" + px(p.side->width) + " solid " + cssColor(p.side->color) + ";";
    if (p.fixedSize) t.style += "width:" + px(p.fixedSize->width) + ";height:" + px(p.fixedSize->height) + ";";
    t.style += elevationShadow(p.elevation);
    // Without a type a button submits the form it stands in.
    t.attrs += " type=\"button\"";
    if (!p.enabled) t.attrs += " disabled";
    // The tooltip also becomes the accessible name, which a button showing just an icon would
    // otherwise lack.
    if (!p.tooltip.empty()) {
      attr(t, "title", p.tooltip);
      attr(t, "aria-label", p.tooltip);
    }
    box(t, "button", p.variant == ButtonVariant::icon || p.variant == ButtonVariant::tonalIcon ? "btn ibtn" : "btn");
  }

  // Switches, checkboxes and radio buttons are all native inputs; a switch is a checkbox with
  // another role and class.
  void toggle(Tag& t, const ToggleProps& p) {
    const bool radio = p.type == ToggleProps::Type::radio;
    t.attrs += radio ? " type=\"radio\"" : " type=\"checkbox\"";
    if (p.type == ToggleProps::Type::switch_) t.attrs += " role=\"switch\"";
    if (p.value.value_or(false)) t.attrs += " checked";
    // An absent value is the third, undecided state. HTML has no attribute that puts a checkbox
    // into it, so it is marked with a data attribute and announced through aria-checked.
    if (!p.value) t.attrs += " data-mixed aria-checked=\"mixed\"";
    if (!p.enabled) t.attrs += " disabled";
    if (p.activeColor) t.style += "accent-color:" + cssColor(*p.activeColor) + ";";
    open(t, "input", p.type == ToggleProps::Type::switch_ ? "tg sw" : "tg");
  }

  void dropdown(Tag& t, const DropdownProps& p) {
    // The field's own slots (label) around a native select of the items' words.
    open(t, "label", p.decoration.borderless ? "dd bl" : "dd");
    // Only the label child is written as an element. The hint and the items appear as plain text,
    // since an option can't hold markup.
    for (const auto& c : childrenOf(*t.e))
      if (c.slot == "label") {
        out_ += "<span class=\"lbl\">";
        writeChild(*c.node);
        out_ += "</span>";
      }
    out_ += "<select data-c=\"select\"";
    if (!p.onChanged) out_ += " disabled";
    out_ += ">";
    // A value that matches no item is treated like no value, so the empty option below gets
    // selected and the browser doesn't fall back to the first item.
    bool chosen = false;
    for (const auto& item : p.items)
      if (p.value && item.value == *p.value) chosen = true;
    // The empty option serves two purposes: it shows the hint while nothing is chosen, and it lets
    // the person return to no value when the widget allows that. Its empty value tells it apart
    // from the items, whose values are numbers.
    if (!chosen || p.noValue) {
      out_ += "<option value=\"\"";
      if (!chosen) out_ += " selected";
      out_ += ">";
      if (p.hint && !chosen) appendEscaped(out_, plainTextOf(p.hint).value_or(""));
      else if (p.noValue) appendEscaped(out_, plainTextOf(p.noValue).value_or(""));
      out_ += "</option>";
    }
    for (std::size_t i = 0; i < p.items.size(); ++i) {
      const auto& item = p.items[i];
      // The option carries the item's position in p.items, not its value.
      out_ += "<option value=\"" + std::to_string(i) + "\"";
      if (p.value && item.value == *p.value) out_ += " selected";
      if (!item.enabled) out_ += " disabled";
      out_ += ">";
      // An item whose child yields no plain text shows its value instead.
      appendEscaped(out_, plainTextOf(item.child).value_or(item.value));
      out_ += "</option>";
    }
    out_ += "</select>";
    close("label");
  }

  // Passes no slot name, so the label's element gets no data-slot attribute inside the span that
  // wraps it.
  void writeChild(const RenderElement& e) { node(e); }

  void field(Tag& t, const EditableTextProps& p) {
    // label, prefix, the input, suffix, then helper or error text.
    std::vector<Child> kids = childrenOf(*t.e);
    // Wraps every child in the given slot and writes nothing when the slot is empty, so no blank
    // wrapper takes up a gap. The order of the calls below is the order on screen.
    auto slotted = [&](std::string_view slot, const char* cls) {
      for (const auto& c : kids)
        if (c.slot == slot) {
          out_ += "<span class=\"";
          out_ += cls;
          out_ += "\">";
          node(*c.node, c.slot);
          out_ += "</span>";
        }
    };
    // The colour goes into a custom property because the box that shows it is an inner element,
    // painted by the sheet.
    if (p.decoration.fillColor && p.decoration.filled) t.style += "--fill:" + cssColor(*p.decoration.fillColor) + ";";
    if (p.decoration.errorText) t.attrs += " data-error";
    if (p.focused) t.attrs += " data-focused";
    open(t, "label", p.decoration.borderless     ? "fld bl"
                     : p.decoration.borderRadius ? "fld outl"
                                                 : "fld");
    slotted("label", "lbl");
    out_ += "<span class=\"fbox\">";
    // The field puts a prefix or suffix text in its icon's slot when it has no icon there.
    slotted("prefixIcon", "pre");
    const bool multi = p.maxLines != 1;
    // These attributes are shared by the input and the textarea. They bypass Tag and open(), so
    // each text value has to be escaped right here.
    std::string common = " data-c=\"text\"";
    common += " data-a=\"" + std::to_string(static_cast<int>(p.action)) + "\"";
    if (!p.decoration.hintText.empty()) common += " placeholder=\"" + escaped(p.decoration.hintText) + "\"";
    if (p.readOnly) common += " readonly";
    if (!p.enabled) common += " disabled";
    if (p.decoration.errorText) common += " aria-invalid=\"true\"";
    std::string style = textStyle(p.style);
    if (!style.empty()) common += " style=\"" + escaped(style) + "\"";
    if (multi) {
      // An explicit minimum wins. Otherwise the height is the line limit up to 3, or 3 when there
      // is no positive limit: a maximum of 2 gives 2 rows and a maximum of 8 gives 3.
      int rows = p.minLines.value_or(p.maxLines > 0 ? std::min(p.maxLines, 3) : 3);
      out_ += "<textarea" + common + " rows=\"" + std::to_string(rows) + "\">";
      // A textarea holds its text as content, while the input below takes it as an attribute.
      appendEscaped(out_, p.text);
      out_ += "</textarea>";
    } else {
      out_ += "<input" + common + (p.obscureText ? " type=\"password\"" : " type=\"text\"");
      out_ += " value=\"";
      appendEscaped(out_, p.text);
      out_ += "\">";
    }
    slotted("suffixIcon", "suf");
    out_ += "</span>";
    slotted("error", "ferr");
    slotted("helper", "help");
    close("label");
  }

  void slider(Tag& t, const SliderProps& p) {
    t.attrs += " type=\"range\" data-c=\"range\" min=\"" + cssNumber(p.min) + "\" max=\"" + cssNumber(p.max) + "\"";
    // A range of 0 to 10 in 4 divisions gives a step of 2.5. Without divisions "any" is needed,
    // since the browser would otherwise snap to whole steps of 1.
    t.attrs += " step=\"" + (p.divisions && *p.divisions > 0 ? cssNumber((p.max - p.min) / *p.divisions) : std::string("any")) + "\"";
    t.attrs += " value=\"" + cssNumber(p.value) + "\"";
    if (!p.onChanged) t.attrs += " disabled";
    if (!p.label.empty()) attr(t, "aria-label", p.label);
    if (p.activeColor) t.style += "accent-color:" + cssColor(*p.activeColor) + ";";
    open(t, "input", "sld");
  }

  // A list with an item builder holds just part of its rows, and two empty blocks stand in for the
  // others so that the scrollbar behaves as if all were there.
  void list(Tag& t, const RenderElement& e, const ListViewProps& p) {
    const bool across = p.scrollDirection == Axis::horizontal;
    t.attrs += across ? " data-sx" : " data-sy";
    if (anyInsets(p.padding)) t.style += "padding:" + boxInsets(p.padding) + ";";
    if (p.shrinkWrap) t.attrs += " data-shrink";
    t.style += across ? "overflow-x:auto;flex-direction:row;" : "overflow-y:auto;";
    // The built range is half-open, from first up to but not including last.
    auto* lazy = dynamic_cast<const LazyListElement*>(&e);
    int first = 0, last = 0;
    if (lazy) std::tie(first, last) = lazy->builtRange();
    const bool builder = static_cast<bool>(p.itemBuilder);
    if (builder) t.attrs += " data-lazy data-x=\"" + cssNumber(p.itemExtent) + "\"";
    open(t, "div", "scr lst");
    const char* dim = across ? "width" : "height";
    // With 100 items of 48px and rows 20 to 34 built, first is 20 and last is 35. The gap before
    // is 960px and the one after is 65 * 48 = 3120px, which with 720px of rows makes the full
    // 4800px.
    if (builder && first > 0)
      out_ += std::string("<div class=\"gap\" style=\"") + dim + ":" + px(first * p.itemExtent) + "\"></div>";
    children(e);
    if (builder && last < p.itemCount)
      out_ += std::string("<div class=\"gap\" style=\"") + dim + ":" + px((p.itemCount - last) * p.itemExtent) + "\"></div>";
    close("div");
  }

  void paint(Tag& t, const CustomPaintProps& p) {
    double w = p.size.width, h = p.size.height;
    // A width that is unbounded or not positive means filling the parent. The painter still needs
    // a number, so the viewport's width is used for drawing.
    const bool fillWidth = !bounded(w) || w <= 0;
    if (fillWidth) w = o_.viewportWidth;
    // With a known width a missing height makes the drawing square, so 120 wide becomes 120 by
    // 120. With neither known the height is 0, and then no height is set and the painter isn't
    // called.
    if (!bounded(h) || h <= 0) h = fillWidth ? 0 : w;
    t.style += fillWidth ? "align-self:stretch;" : "width:" + px(w) + ";";
    if (h > 0) t.style += "height:" + px(h) + ";flex-shrink:0;";
    open(t, "div", "cp");
    if (p.painter && h > 0) {
      // The painter draws onto a canvas that records SVG, which is then placed inline ahead of the
      // children.
      SvgCanvas canvas;
      p.painter->paint(canvas, Size{w, h});
      out_ += canvas.svg(Size{w, h}, fillWidth);
    }
    children(*t.e);
    close("div");
  }

  void progress(Tag& t, const ProgressProps& p) {
    // Both parts are coloured through the text colour, which the sheet picks up as currentColor.
    if (p.color) t.style += "color:" + cssColor(*p.color) + ";accent-color:" + cssColor(*p.color) + ";";
    t.attrs += " role=\"progressbar\"";
    if (p.value) t.attrs += " aria-valuenow=\"" + cssNumber(*p.value * 100) + "\"";
    if (p.shape == ProgressProps::Shape::linear) {
      t.style += "height:" + px(p.minHeight) + ";";
      if (p.backgroundColor) t.style += "background:" + cssColor(*p.backgroundColor) + ";";
      open(t, "div", p.value ? "lin" : "lin busy");
      // A value of 0.4 fills 40% of the track. Without a value a piece 30% wide is moved by the
      // sheet's animation, whose shift of 340% of its own width carries it 102% of the track, just
      // past the end.
      out_ += "<span style=\"width:" + (p.value ? cssNumber(*p.value * 100) : std::string("30")) + "%\"></span>";
      close("div");
    } else {
      t.style += "border-width:" + px(p.strokeWidth) + ";";
      // The circular form is the same turning ring with or without a value; a value reaches it
      // just through aria-valuenow.
      open(t, "div", "spin");
      close("div");
    }
  }

  void semantics(Tag& t, const SemanticsProps& p) {
    // An element can have one role here, so a header wins over a button and a button over an
    // image.
    if (p.header) t.attrs += " role=\"heading\" aria-level=\"2\"";
    else if (p.button) t.attrs += " role=\"button\"";
    else if (p.image) t.attrs += " role=\"img\"";
    if (!p.label.empty()) attr(t, "aria-label", p.label);
    if (!p.hint.empty()) attr(t, "aria-description", p.hint);
    // Absent means that the state doesn't apply, which differs from false, so no attribute is
    // written.
    if (p.checked) t.attrs += *p.checked ? " aria-checked=\"true\"" : " aria-checked=\"false\"";
    if (p.expanded) t.attrs += *p.expanded ? " aria-expanded=\"true\"" : " aria-expanded=\"false\"";
    box(t, "div", "pass");
  }

  // A tab view shows its current page only; one that holds a page view leaves that to it.
  void pages(Tag& t, const RenderElement& e, int index) {
    open(t, "div", "pages");
    // An index that is negative or past the end leaves the container empty, unless there is a
    // single child, which is shown whatever the index.
    auto kids = childrenOf(e);
    if (kids.size() == 1)
      node(*kids[0].node, kids[0].slot);
    else if (index >= 0 && static_cast<std::size_t>(index) < kids.size())
      node(*kids[index].node, kids[index].slot);
    close("div");
  }

  // Only ever appended to during a run, which keeps the offsets held in the frames valid.
  std::string& out_;
  const WriteOptions& o_;
  // Attributes for the next element opened (a tab's selection).
  std::string mark_;
  // The next element opened is drawn on (its strokes are sent).
  bool drawing_ = false;
};

}  // namespace

// The slot its render parent gives e (a scaffold's "body"), for a node written on its own.
std::string slotOf(const RenderElement& e) {
  const RenderElement* parent = e.renderParent();
  if (!parent) return {};
  // Climbs through the composites to the element that is a direct child of the render parent, as
  // the parent's slots are named for those.
  const Element* below = &e;
  while (below->parent() && below->parent() != parent) below = below->parent();
  const auto& kids = parent->elementChildren();
  for (std::size_t i = 0; i < kids.size(); ++i)
    if (kids[i].get() == below) return parent->renderWidget().slotName(i);
  return {};
}

// Appends to out without clearing it. The element keeps its slot name, so rules that select by
// slot still apply when it is written apart from its parent.
void writeNode(const RenderElement& e, std::string& out, const WriteOptions& options) {
  Writer(out, options).node(e, slotOf(e));
}

// Returns a hash of the element's own markup and its children's ids without writing the children,
// which makes it much cheaper than writing the whole subtree.
std::size_t signatureOf(const RenderElement& e, const WriteOptions& options) {
  std::string scratch;
  // A copy without the signature map, so that asking for a signature doesn't change the caller's
  // record. It must be declared before the writer, which keeps a reference to it.
  WriteOptions quiet = options;
  quiet.signatures = nullptr;
  Writer w(scratch, quiet);
  // Has to be set before node() runs, as the mode is checked when the first child arrives.
  w.setShallow();
  w.node(e, slotOf(e));
  return w.lastSignature();
}

// The view points into a string literal, so it stays valid for the whole run. The class, slot and
// data attribute names in it must match those written above, and a rename on one side silently
// loses the styling. Colours and the font come from custom properties such as --bg, --fg and
// --primary, which the page has to supply.
std::string_view baseStyleSheet() {
  // Elements of class pass have no box, yet they still count in child selectors. That is why the
  // row, stack and overlay rules are repeated for children one and two such levels down; a deeper
  // chain isn't reached by them.
  return R"CSS(*,*::before,*::after{box-sizing:border-box}
html,body{margin:0;height:100%;background:var(--bg);color:var(--fg);font-family:var(--font);font-size:14px;-webkit-text-size-adjust:100%}
#app{min-height:100%;height:100%;display:flex;flex-direction:column;background:var(--bg);color:var(--fg);font-family:var(--font)}
.b,.row,.col,.fx,.al,.scr,.scaf,.bar,.card,.tile,.ink,.chip,.ovl,.dlg,.sheet,.menu,.snack,.drawer,.tabs,.pages,.pos,.wrap,.cp,.btn,.dd,.fld{display:flex;flex-direction:column;position:relative;min-width:0}
.row{flex-direction:row}.col{flex-direction:column}
.row>:not(.fx),.row>.pass>:not(.fx),.row>.pass>.pass>:not(.fx){flex-shrink:0}
.pass{display:contents}.hide{display:none}
.stk{display:grid;position:relative;min-width:0}.stk>*,.stk>.pass>*,.stk>.pass>.pass>*{grid-area:1/1}.stk>.pos{position:absolute}
.wrap{flex-wrap:wrap}
.al{flex-grow:1;flex-direction:row}.al>*{max-width:100%;max-height:100%}
.txt{display:block;min-width:0;overflow-wrap:anywhere}
.txt a{color:inherit}
.ic{font-style:normal;line-height:1;display:inline-flex;align-items:center;justify-content:center;flex-shrink:0;user-select:none;font-feature-settings:"liga"}
.img{max-width:100%;max-height:100%;display:block}
.tap,.btn,.tile.tap,.chip.tap{cursor:pointer}
.btn{flex-direction:row;align-items:center;justify-content:center;gap:8px;border:0;font:inherit;font-weight:500;min-height:40px;padding:0 24px;border-radius:20px;flex-shrink:0}
.btn:disabled{opacity:.45;cursor:default}
.ibtn{min-width:40px;padding:8px;border-radius:50%}
.tg{width:18px;height:18px;margin:11px;flex-shrink:0;cursor:pointer}
.sw{appearance:none;width:40px;height:22px;border-radius:11px;background:var(--outline);position:relative}
.sw::after{content:"";position:absolute;top:3px;left:3px;width:16px;height:16px;border-radius:50%;background:#fff;transition:left .15s}
.sw:checked{background:var(--primary)}.sw:checked::after{left:21px}
.fld{gap:4px;margin:4px 0}
.fld .lbl{font-size:12px}
.fbox{display:flex;flex-direction:row;align-items:center;gap:6px;border-bottom:1px solid var(--outline);background:var(--fill,transparent);padding:0 4px}
.fld.outl .fbox{border:1px solid var(--outline);border-radius:8px;padding:0 10px}
.fld[data-error] .fbox{border-color:var(--error)}
.fld.bl .fbox,.fld.bl .fbox:focus-within{border:0;box-shadow:none}
.fbox:focus-within{border-color:var(--primary);box-shadow:0 1px 0 0 var(--primary)}
.fbox input,.fbox textarea{flex:1;min-width:0;border:0;outline:0;background:transparent;color:inherit;font:inherit;font-size:16px;padding:10px 0}
.ferr{color:var(--error);font-size:12px}.help{font-size:12px;opacity:.7}
.dd{gap:4px}.dd select{font:inherit;font-size:16px;padding:8px;border:1px solid var(--outline);border-radius:8px;background:var(--bg);color:var(--fg)}
.dd.bl select{border:0}
.scr{overflow:auto;flex:1 1 auto;min-height:0;-webkit-overflow-scrolling:touch}
.scr>*{flex-shrink:0}
[data-sx]{max-width:100%}
.lst[data-shrink]{flex:0 0 auto}
.gap{flex-shrink:0}
.scaf{flex:1 1 auto;height:100%;min-height:0}
.scaf>[data-slot=body],.scaf>.pass[data-slot=body]>*{flex:1 1 auto;min-height:0}
.scaf>[data-slot=floatingActionButton]{position:fixed;right:16px;bottom:16px;z-index:5}
.bar{flex-direction:row;align-items:center;gap:8px;min-height:56px;padding:0 8px;flex-shrink:0;flex-wrap:wrap}
.bar>[data-slot=title]{flex:1;font-size:20px;padding:0 8px}
.bar[data-center]>[data-slot=title]{text-align:center}
.bar>[data-slot=bottom]{flex-basis:100%}
.card{border-radius:12px;overflow:hidden}
hr.div{border:0;border-top:1px solid var(--divider);align-self:stretch;flex-shrink:0}
hr.vdiv{border:0;margin:0 auto;align-self:stretch}
.tile{display:grid;grid-template-columns:auto 1fr auto;grid-template-areas:"lead title trail" "lead sub trail";align-items:center;column-gap:16px;padding:8px 16px;min-height:56px}
.tile[data-dense]{min-height:40px;padding:4px 16px}
.tile>[data-slot=leading]{grid-area:lead}.tile>[data-slot=title]{grid-area:title}
.tile>[data-slot=subtitle]{grid-area:sub;opacity:.75}.tile>[data-slot=trailing]{grid-area:trail}
.tile[aria-selected=true]{background:var(--select)}
.tile.tap:hover,.ink:hover{background:var(--hover)}
.chip{flex-direction:row;align-items:center;gap:6px;border:1px solid;border-radius:8px;padding:4px 12px;flex-shrink:0}
.lin{display:block;align-self:stretch;overflow:hidden;border-radius:2px;background:var(--divider)}
.lin>span{display:block;height:100%;background:currentColor}
.lin.busy>span{animation:lin 1.2s infinite linear}
@keyframes lin{from{transform:translateX(-100%)}to{transform:translateX(340%)}}
.spin{width:36px;height:36px;border-style:solid;border-color:currentColor transparent currentColor transparent;border-radius:50%;animation:spin 1s infinite linear;color:var(--primary);align-self:center}
@keyframes spin{to{transform:rotate(360deg)}}
.ovl{display:grid;flex:1 1 auto;min-height:0}.ovl>*,.ovl>.pass>*,.ovl>.pass>.pass>*{grid-area:1/1;min-height:0}
.barrier{position:fixed;inset:0;z-index:10}
dialog{color:inherit;border:0;padding:0}
.dlg{position:fixed;z-index:11;top:50%;left:50%;transform:translate(-50%,-50%);margin:0;max-width:min(560px,calc(100vw - 48px));max-height:calc(100vh - 48px);overflow:auto;border-radius:16px;padding:24px;gap:16px;box-shadow:0 8px 32px rgba(0,0,0,.3);min-width:min(280px,calc(100vw - 48px))}
.dlg>[data-slot=title]{font-size:22px}
.dlg>.acts{display:flex;flex-direction:row;flex-wrap:wrap;justify-content:flex-end;align-items:center;gap:8px}
.sheet{position:fixed;z-index:11;left:0;right:0;bottom:0;top:auto;margin:0 auto;width:100%;max-width:640px;max-height:90vh;overflow:auto;border-radius:16px 16px 0 0;background:var(--card);box-shadow:0 -4px 24px rgba(0,0,0,.25)}
.menu{position:fixed;z-index:12;top:50%;left:50%;transform:translate(-50%,-50%);margin:0;min-width:200px;max-height:70vh;overflow:auto;border-radius:8px;padding:8px 0;box-shadow:0 4px 16px rgba(0,0,0,.3)}
.snackhost{display:contents}
.snack{position:fixed;z-index:20;left:50%;bottom:16px;transform:translateX(-50%);width:min(560px,calc(100vw - 32px));color:#fff;border-radius:8px;padding:14px 16px;flex-direction:row;align-items:center;gap:12px;box-shadow:0 4px 16px rgba(0,0,0,.3)}
.drawer{position:fixed;z-index:11;top:0;bottom:0;left:0;overflow:auto;background:var(--card)}
.tabs{flex-direction:row;overflow-x:auto;flex-shrink:0;border-bottom:1px solid var(--divider)}
.tabs>*{flex:1;padding:12px 16px;text-align:center;align-items:center;white-space:nowrap}
.tabs>[aria-selected=true]{box-shadow:inset 0 -2px 0 var(--ind);font-weight:600}
.pages{flex:1 1 auto;min-height:0}
.err{color:#fff;background:#b3261e;padding:8px;white-space:pre-wrap}
.cp>svg{display:block}
.sld{align-self:stretch}
[data-p]{touch-action:none}
#reload{position:fixed;z-index:30;left:0;right:0;top:0;padding:12px 16px;background:#b3261e;color:#fff;text-align:center}
)CSS";
}

}  // namespace ui::html
