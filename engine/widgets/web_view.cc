/*
 * Hosts a platform-made page view in the widget tree. The state asks the installed platform for a
 * view once, as it starts, and keeps it across rebuilds; build lays out an empty box of the right
 * size and forwards pointer events. A post-frame callback that re-arms itself reads where the box
 * was laid out, clips that to the window and the scroll views around it, and tells the view.
 */
#include "engine/widgets/web_view.h"

#include <algorithm>

#include "engine/core/binding.h"
#include "engine/core/focus.h"
#include "engine/core/media_query.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/layout_builder.h"

namespace ui {

namespace {

class NoWebViews : public WebViewPlatform {
 public:
  std::shared_ptr<PlatformWebView> create(const std::string&, const std::string&) override {
    return nullptr;
  }
};

// Made on first use and never null, since install swaps null for NoWebViews; current can therefore
// dereference it unchecked.
std::shared_ptr<WebViewPlatform>& platformSlot() {
  static std::shared_ptr<WebViewPlatform> slot = std::make_shared<NoWebViews>();
  return slot;
}

class WebViewWidget : public StatefulWidget {
 public:
  explicit WebViewWidget(WebViewProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  WebViewProps props;
  std::shared_ptr<StateBase> createState() const override;
};

class WebViewState : public State<WebViewWidget> {
 public:
  void initState() override {
    view_ = WebViewPlatform::current().create(widget().props.html, widget().props.baseUrl);
    // Runs before the first build, so the view has no placement yet when the app receives it.
    if (view_ && widget().props.onCreated) widget().props.onCreated(view_);
  }
  void dispose() override {
    // onCreated shared the view, so it may outlive this state; taking its place away first keeps
    // it from staying on screen.
    if (view_) view_->place(std::nullopt);
    view_.reset();
  }

  Widget build(BuildContext& context) override {
    const Size window = MediaQuery::sizeOf(context);
    window_ = window;
    std::weak_ptr<WebViewState> weak = selfAs<WebViewState>();
    schedulePlacement();
    auto forward = [weak](const PointerEvent& e) {
      auto s = weak.lock();
      if (!s || !s->mounted() || !s->view_) return;
      Offset local = e.localPosition.value_or(e.position);
      // The laid-out rectangle wins over the event's own local position: with the box at (0, 100),
      // a press at (640, 280) becomes (640, 180).
      if (auto r = laidOutRect(s->context().element()))
        local = {e.position.dx - r->left, e.position.dy - r->top};
      s->view_->pointer(e, local);
    };
    // The page takes every event over it: nothing further out (a scroll view, a tap) gets a
    // gesture from a press here.
    ListenerPrimitiveProps page;
    page.gestures.onPointer = forward;
    page.gestures.absorb = true;
    return makePrimitive(
        std::move(page),
        {LayoutBuilder({.builder = [window](BuildContext&, const BoxConstraints& c) {
          const Size size = webViewSize(c, window);
          return SizedBox({.width = size.width, .height = size.height});
        }})});
  }

 private:
  // The host moves its view after every frame, since a scroll or a route change above moves
  // the view without rebuilding it.
  void schedulePlacement() {
    // One callback at most is pending, however many builds ask. The callback clears the flag
    // before anything else, or it could not arm itself again.
    if (placing_) return;
    placing_ = true;
    std::weak_ptr<WebViewState> weak = selfAs<WebViewState>();
    Binding::instance().addPostFrameCallback([weak] {
      auto s = weak.lock();
      if (!s) return;
      s->placing_ = false;
      // The chain ends here once the state is unmounted, or at once when the platform made no
      // view.
      if (!s->mounted() || !s->view_) return;
      s->view_->place(s->placement());
      s->schedulePlacement();
    });
  }

  std::optional<WebViewPlacement> placement() {
    const Element& e = context().element();
    // A page covering the route hides the view; its last layout still has a rectangle.
    if (isOffstage(e)) return std::nullopt;
    auto rect = laidOutRect(e);
    if (!rect) return std::nullopt;
    Rect visible = intersectRects(*rect, {0, 0, window_.width, window_.height});
    // Only the visible part is clipped; the full rectangle still goes to the view, so a partly
    // scrolled page keeps its size.
    for (Axis axis : {Axis::vertical, Axis::horizontal})
      if (auto scroll = enclosingScroll(e, axis))
        visible = intersectRects(visible, scroll->viewport);
    if (visible.width <= 0 || visible.height <= 0) return std::nullopt;
    return WebViewPlacement{*rect, visible};
  }

  std::shared_ptr<PlatformWebView> view_;
  Size window_;  // as the last build saw it
  bool placing_ = false;
};

std::shared_ptr<StateBase> WebViewWidget::createState() const {
  return std::make_shared<WebViewState>();
}

}  // namespace

WebViewPlatform& WebViewPlatform::current() {
  return *platformSlot();
}

void WebViewPlatform::install(std::shared_ptr<WebViewPlatform> platform) {
  platformSlot() = platform ? std::move(platform) : std::make_shared<NoWebViews>();
}

Widget WebView(WebViewProps p) {
  return std::make_shared<WebViewWidget>(std::move(p));
}

Rect intersectRects(Rect a, Rect b) {
  const double left = std::max(a.left, b.left), top = std::max(a.top, b.top);
  const double right = std::min(a.left + a.width, b.left + b.width);
  const double bottom = std::min(a.top + a.height, b.top + b.height);
  // Rectangles that do not meet give a negative extent: spans 0 to 100 and 150 to 200 yield 100 -
  // 150 = -50, raised to 0.
  return {left, top, std::max(0.0, right - left), std::max(0.0, bottom - top)};
}

Size webViewSize(const BoxConstraints& c, Size window) {
  const double width = c.hasBoundedWidth() ? c.maxWidth : window.width;
  const double height = c.hasBoundedHeight() ? c.maxHeight : kWebViewUnboundedHeight;
  // std::clamp needs its upper bound to be no less than the lower, hence the inner max. An open
  // height with a minimum of 400 starts at 360 and ends at 400.
  return {std::clamp(width, c.minWidth, std::max(c.minWidth, c.maxWidth)),
          std::clamp(height, c.minHeight, std::max(c.minHeight, c.maxHeight))};
}

}  // namespace ui
