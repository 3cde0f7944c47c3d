/*
 * Keeps one widget tree on a detached binding and shows it in a browser as HTML. bodyHtml writes
 * the whole tree once and records in Impl what each node was written as; after that runFrame
 * compares rebuilt nodes with those records and sends a JSON patch holding the ones that differ.
 * Because a patch can only land on nodes the page has, bodyHtml must run before patches can carry
 * any. Browser events come back through handleMessage, which turns them into taps, edits, scrolls
 * and answers to file or position requests. Tree changes then ask for a frame through
 * requestFrame, which gathers them into one runFrame.
 */
#include "engine/render_html/html_session.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_set>

#include "base/base64.h"
#include "base/clock.h"
#include "base/json.h"
#include "base/run_loop.h"
#include "engine/core/animation_jump.h"
#include "engine/core/binding.h"
#include "engine/core/element.h"
#include "engine/core/focus.h"
#include "engine/core/keyboard.h"
#include "engine/core/navigator.h"
#include "engine/core/pointer.h"
#include "engine/core/text_input.h"
#include "engine/core/theme.h"
#include "engine/render_html/html_writer.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/slider.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace ui::html {

namespace {

// How often a running animation sends its frames.
constexpr auto kAnimationFrame = std::chrono::milliseconds(33);

// Turns what the browser reported into window metrics, with sizes and pixel ratio held to usable
// ranges: a width of 0 becomes 1 and a ratio of 20 becomes 8.
WindowMetrics metricsFor(const Viewport& v) {
  WindowMetrics m;
  m.size = {std::clamp(v.width, 1.0, 10000.0), std::clamp(v.height, 1.0, 10000.0)};
  m.platformBrightness = v.dark ? Brightness::dark : Brightness::light;
  m.devicePixelRatio = std::clamp(v.devicePixelRatio, 0.5, 8.0);
  // The browser shows each state as it comes: a transition would send a patch per frame.
  m.disableAnimations = true;
  return m;
}

// A font family's name as CSS may quote it: letters, digits, spaces, dashes.
std::string familyName(const std::string& f) {
  // Characters outside the set are dropped, not replaced, because the name is put between double
  // quotes in CSS: a quote in it would end the string early. The result can be empty.
  std::string s;
  for (char c : f)
    if (std::isalnum(static_cast<unsigned char>(c)) || c == ' ' || c == '-' || c == '_') s += c;
  return s;
}

// The colours the page's own rules use (backgrounds, outlines, dialogs), from a theme.
std::string themeVars(const ThemeData& t) {
  // Builds plain declarations without a selector, so the same text serves a style rule in
  // headHtml, the style attribute in bodyHtml and the "v" field of a patch.
  std::string css;
  css += "--bg:" + cssColor(t.scaffoldBackgroundColor) + ";";
  css += "--fg:" + cssColor(t.colorScheme.onSurface) + ";";
  css += "--card:" + cssColor(t.cardColor) + ";";
  css += "--primary:" + cssColor(t.colorScheme.primary) + ";";
  css += "--error:" + cssColor(t.colorScheme.error) + ";";
  css += "--outline:" + cssColor(t.colorScheme.outline) + ";";
  css += "--divider:" + cssColor(t.dividerColor) + ";";
  css += "--hover:" + cssColor(t.hoverColor) + ";";
  css += "--select:" + cssColor(t.colorScheme.primary.withOpacity(0.12)) + ";";
  // A name with nothing left after filtering sets no --font, so the value from the :root rule goes
  // on applying.
  if (!familyName(t.fontFamily).empty()) css += "--font:\"" + familyName(t.fontFamily) + "\",system-ui,sans-serif;";
  return css;
}

// The theme the tree shows: its outermost Theme, else the engine's for the brightness.
// The first Theme in the tree's order, found without walking the rest (it sits near the root).
const ThemeData* outermostTheme(Element& e) {
  if (auto* t = dynamic_cast<const class Theme*>(e.widget().get())) return &t->value();
  const ThemeData* found = nullptr;
  e.visitChildren([&](Element& child) {
    // The check stops the descent into later siblings once a theme is found, so the first one in
    // child order wins.
    if (!found) found = outermostTheme(child);
  });
  return found;
}

// Works for a null root too: without a Theme in the tree, the engine's dark or light theme is
// chosen by the flag.
std::string treeVars(Element* root, bool dark) {
  const ThemeData* found = root ? outermostTheme(*root) : nullptr;
  if (found) return themeVars(*found);
  return themeVars(dark ? ThemeData::dark() : ThemeData::light());
}

// Every session of this process by its binding.
std::unordered_map<const Binding*, HtmlSession*>& sessions() {
  // Filled by the constructor and emptied by the destructor; current() finds its session here.
  static std::unordered_map<const Binding*, HtmlSession*> all;
  return all;
}

int codePointsIn(const std::string& s) {
  return codePointCount(s);
}

// What the session asked the browser and is waiting for.
struct FileAsk {
  // Replies must carry this id; those with another one are ignored, so late chunks of an earlier
  // request cannot mix into this one.
  std::int64_t id = 0;
  std::size_t maxBytes = 0;
  // Empty until the "file" message announces it. Chunks are refused before that, and the transfer
  // ends when bytes has grown to exactly this size.
  std::optional<std::size_t> size;  // once the browser said
  std::string type;
  std::string bytes;
  base::Completer<ChosenFile> done;
};

// One pending position request. Either the browser's answer or the timer settles it; whichever
// comes first removes the entry, so the other finds nothing.
struct PositionAsk {
  base::Completer<std::optional<BrowserPosition>> done;
  base::Timer limit;
};

}  // namespace

struct HtmlSession::Impl {
  std::function<void(std::string)> send;
  // True from the moment a frame is asked for until it runs, which folds further requests into
  // that one frame.
  bool framePosted = false;
  base::Timer animationTimer;
  // A token that posted tasks check, so none runs after the session is gone.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
  // The highest sequence number seen in the page's messages, sent back as "ack" so the page can
  // tell which of its inputs a patch already reflects.
  std::int64_t lastInputSeq = 0;
  std::size_t lastSentBytes = 0;
  std::size_t lastBodyBytes = 0;
  int routeDepth = 0;
  // What each node on the page was written as (see WriteOptions::signatures).
  std::unordered_map<std::uint64_t, std::size_t> signatures;
  // Nodes changed since the last patch went out.
  std::unordered_set<std::uint64_t> unsent;
  // The theme's colours the page has (on its #app box).
  std::string vars;
  // Where each scroll view on the page is, as the page last reported or was told.
  std::unordered_map<std::uint64_t, double> scrolls;
  // How many beginLoad calls have not ended yet.
  int loads = 0;
  std::function<void()> onLoaded;
  std::int64_t lastFrameMicros = 0;
  // The last request id given out. File and position requests share the counter, so an id matches
  // at most one of them.
  std::int64_t lastAsk = 0;
  std::optional<FileAsk> fileAsk;
  std::map<std::int64_t, PositionAsk> positionAsks;

  // Settles the pending file request, which must exist. Only a chosen outcome hands over bytes and
  // type; a partial transfer is dropped.
  void endFile(ChosenFile::Outcome outcome) {
    // The request is moved out and the slot cleared before the future completes, so code run by
    // the completion can call chooseFile again and find the slot free.
    FileAsk ask = std::move(*fileAsk);
    fileAsk.reset();
    ChosenFile file{.outcome = outcome};
    if (outcome == ChosenFile::Outcome::chosen) {
      file.bytes = std::move(ask.bytes);
      file.type = std::move(ask.type);
    }
    ask.done.complete(std::move(file));
  }
};

HtmlSession::HtmlSession(ui::Widget root, Viewport viewport)
    : viewport_(viewport),
      binding_(std::make_unique<Binding>(Binding::Detached{})),
      impl_(std::make_unique<Impl>()) {
  // Registered before the root widget is attached, so current() can already find this session
  // while the first build runs.
  sessions()[binding_.get()] = this;
  setAnimationsJumpToEnd(*binding_, true);
  Binding::Scope scope(*binding_);
  binding_->setMetrics(metricsFor(viewport_));
  // Set before attaching, so a frame asked for during the first build is not missed.
  binding_->setFrameRequestHandler([this] { requestFrame(); });
  binding_->attachRootWidget(std::move(root));
  binding_->drawFrame();
  // The first answer is the whole tree: what changed so far is in it.
  (void)binding_->takeFrameChanges();
}

// Clears the shared flag first, so tasks and timers still queued return without touching the
// session, and takes the binding down before the rest.
HtmlSession::~HtmlSession() {
  *impl_->alive = false;
  impl_->animationTimer.cancel();
  setAnimationsJumpToEnd(*binding_, false);
  {
    Binding::Scope scope(*binding_);
    binding_.reset();
  }
  // Searched by session because binding_ is null by now and can no longer serve as the key.
  std::erase_if(sessions(), [this](const auto& s) { return s.second == this; });
}

// The session whose binding is current, or null when there is no current binding or it belongs to
// no session.
HtmlSession* HtmlSession::current() {
  auto it = sessions().find(Binding::maybeInstance());
  return it == sessions().end() ? nullptr : it->second;
}

// Schedules one runFrame, however often it is called before that runs. The task captures this,
// which is only valid while the alive flag can be locked and is true.
void HtmlSession::requestFrame() {
  if (impl_->framePosted) return;
  impl_->framePosted = true;
  std::weak_ptr<bool> alive = impl_->alive;
  auto run = [this, alive] {
    auto a = alive.lock();
    if (!a || !*a) return;
    impl_->framePosted = false;
    runFrame();
  };
  // Frames are built on the loop's next turn, so the changes of one event (or one completed
  // request) go out as one patch; while something repeats (a spinner) at most one per
  // kAnimationFrame.
  const auto since = base::Duration(base::Clock::current().monotonicMicros() - impl_->lastFrameMicros);
  // With tickers active and the last frame 10 ms ago, the timer waits the remaining 23 ms. Without
  // tickers, or after 33 ms or more, the frame goes to the next turn.
  if (binding_->hasActiveTickers() && since < kAnimationFrame)
    impl_->animationTimer = base::Timer::oneShot(kAnimationFrame - since, run);
  else
    base::postTask(run);
}

// Runs a frame now instead of waiting. A task already posted is not withdrawn; it runs one more
// frame, which sends nothing if nothing changed.
void HtmlSession::flush() {
  impl_->framePosted = false;
  impl_->animationTimer.cancel();
  runFrame();
}

namespace {

// What the script keeps apart from the nodes: whether a route can pop, and where the scroll
// views are.
struct PageState {
  // 0 without a navigator, 1 when there are navigators but none can pop, 2 when at least one can.
  int routeDepth = 0;
  std::vector<std::pair<std::uint64_t, double>> scrolls;  // node, offset
};

PageState pageStateOf(Element* root) {
  PageState s;
  if (!root) return s;
  visitTree(*root, [&](Element& e) {
    if (auto* list = dynamic_cast<LazyListElement*>(&e)) {
      s.scrolls.emplace_back(e.id(), list->controller().offset());
      return;
    }
    // A scroll view without a shared controller has no offset to read here and is left out.
    if (auto* view = dynamic_cast<ScrollViewElement*>(&e)) {
      if (auto c = view->sharedController()) s.scrolls.emplace_back(e.id(), c->offset());
      return;
    }
    auto* se = dynamic_cast<StatefulElement*>(&e);
    if (!se) return;
    if (auto* nav = dynamic_cast<NavigatorState*>(se->state()))
      s.routeDepth = std::max(s.routeDepth, nav->canPop() ? 2 : 1);
  });
  return s;
}

}  // namespace

// Sets or, with an empty function, removes the way to the page. While there is none, runFrame
// keeps collecting changed ids in unsent.
void HtmlSession::setOnSend(std::function<void(std::string json)> send) {
  impl_->send = std::move(send);
  // What changed before there was anyone to tell (the page's data arriving while its script
  // loads) goes out now.
  if (impl_->send && !impl_->unsent.empty()) runFrame();
}

// Draws a frame, then works out the smallest set of nodes to rewrite, the views to scroll and the
// colours to update, and sends them as one message.
void HtmlSession::runFrame() {
  impl_->lastFrameMicros = base::Clock::current().monotonicMicros();
  Binding::Scope scope(*binding_);
  binding_->drawFrame();
  FrameChanges changes = binding_->takeFrameChanges();
  // Removed nodes are forgotten here, so a signature stands only for a node the page still has.
  for (auto id : changes.removed) {
    impl_->signatures.erase(id);
    impl_->unsent.erase(id);
  }
  for (RenderElement* e : changes.updated)
    if (e) impl_->unsent.insert(e->id());
  // Leaves before unsent is cleared, so the changes wait for the next callback given to setOnSend.
  if (!impl_->send) return;
  std::vector<RenderElement*> updated;
  // Ids are kept between frames rather than pointers, since an element may be gone by now;
  // renderById then gives null and the id is skipped.
  for (auto id : impl_->unsent)
    if (RenderElement* e = binding_->buildOwner().renderById(id)) updated.push_back(e);
  impl_->unsent.clear();
  WriteOptions options{.viewportWidth = viewport_.width,
                       .viewportHeight = viewport_.height,
                       .signatures = &impl_->signatures};
  // A rebuilt node that writes what the page has already is left alone; a node the page has
  // never had goes in with the nearest one above it that the page has.
  std::unordered_set<const RenderElement*> changed;
  for (RenderElement* e : updated) {
    if (!e->isMounted()) continue;
    auto it = impl_->signatures.find(e->id());
    if (it != impl_->signatures.end()) {
      if (it->second != signatureOf(*e, options)) changed.insert(e);
      continue;
    }
    // Without a signature the page has no place to put this node, so the search climbs to an
    // ancestor it does have. If there is none, nothing is sent for it.
    RenderElement* shown = e->renderParent();
    while (shown && !impl_->signatures.count(shown->id())) shown = shown->renderParent();
    if (shown) changed.insert(shown);
  }
  base::Json nodes = base::Json::array();
  std::size_t bytes = 0;
  for (const RenderElement* e : changed) {
    bool covered = false;
    // A node's HTML includes everything below it, so one with a changed ancestor is skipped: if a
    // list and a row inside it both changed, only the list is written.
    for (auto* p = e->renderParent(); p && !covered; p = p->renderParent()) covered = changed.count(p) > 0;
    if (covered) continue;
    std::string html;
    // Also records the new signatures through options, which is why this comes after all the
    // comparisons above.
    writeNode(*e, html, options);
    bytes += html.size();
    nodes.push_back({{"n", e->id()}, {"h", std::move(html)}});
  }
  // A view the tree scrolled itself (back to the top, to a field with an error) is scrolled on
  // the page too; what the page reported is where it is already.
  PageState page = pageStateOf(binding_->rootElement());
  base::Json scrolls = base::Json::array();
  std::unordered_map<std::uint64_t, double> known;
  for (const auto& [id, offset] : page.scrolls) {
    // Checked after the nodes are written, so a view that first appears in this patch counts as
    // known to the page.
    if (!impl_->signatures.count(id)) continue;
    auto it = impl_->scrolls.find(id);
    // A view not seen before is taken to stand at the top, so a new one is only scrolled if the
    // tree wants it lower.
    const double was = it == impl_->scrolls.end() ? 0 : it->second;
    // Differences up to half a pixel are ignored: a move from 120 to 120.4 sends nothing, one to
    // 121 does.
    if (std::abs(offset - was) > 0.5) scrolls.push_back({{"n", id}, {"y", offset}});
    known[id] = offset;
  }
  // Replacing the map instead of updating it drops views that have left the tree.
  impl_->scrolls = std::move(known);
  // Route depth and colours travel only alongside a node or scroll change; alone they cause no
  // message.
  if (nodes.empty() && scrolls.empty()) return;
  impl_->lastSentBytes = bytes;
  impl_->routeDepth = page.routeDepth;
  base::Json msg = {{"t", "patch"}, {"ack", impl_->lastInputSeq}, {"d", impl_->routeDepth}, {"nodes", std::move(nodes)}};
  if (!scrolls.empty()) msg["s"] = std::move(scrolls);
  // The theme changed with them (the browser turned dark): the page's own colours follow.
  if (std::string vars = treeVars(binding_->rootElement(), viewport_.dark); vars != impl_->vars) {
    impl_->vars = vars;
    msg["v"] = std::move(vars);
  }
  // The replace handler turns invalid UTF-8 in the text into replacement characters; the default
  // would throw.
  if (impl_->send) impl_->send(msg.dump(-1, ' ', false, base::Json::error_handler_t::replace));
}

bool HtmlSession::openUrl(std::string_view url) {
  auto lower = [&](std::string_view prefix) {
    if (url.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
    return true;
  };
  if (!lower("https://") && !lower("http://")) return false;
  if (impl_->send) impl_->send(base::Json{{"t", "open"}, {"u", std::string(url)}}.dump(-1, ' ', false, base::Json::error_handler_t::replace));
  return true;
}

// One file request at a time: a new one ends the old one as cancelled, even when no page is
// connected to take the new one. The future completes through endFile, once the chunks are in or
// something fails.
base::Future<ChosenFile> HtmlSession::chooseFile(FileRequest request) {
  if (impl_->fileAsk) impl_->endFile(ChosenFile::Outcome::cancelled);
  if (!impl_->send) return base::Future<ChosenFile>::ready({});
  FileAsk& ask = impl_->fileAsk.emplace();
  ask.id = ++impl_->lastAsk;
  // The caller can lower the limit but not raise it above kMaxChosenFileBytes.
  ask.maxBytes = std::min(request.maxBytes, kMaxChosenFileBytes);
  auto future = ask.done.future();
  impl_->send(base::Json{{"t", "ask"},
                         {"id", ask.id},
                         {"what", "file"},
                         {"accept", request.accept},
                         {"capture", request.capture},
                         {"max", ask.maxBytes}}
                  .dump(-1, ' ', false, base::Json::error_handler_t::replace));
  return future;
}

// Several position requests may wait at once, each under its own id. The future gives no value if
// no page is connected, the limit passes or the answer is invalid.
base::Future<std::optional<BrowserPosition>> HtmlSession::currentPosition(
    std::chrono::milliseconds limit) {
  if (!impl_->send) return base::Future<std::optional<BrowserPosition>>::ready(std::nullopt);
  const std::int64_t id = ++impl_->lastAsk;
  PositionAsk& ask = impl_->positionAsks[id];
  auto future = ask.done.future();
  Impl* impl = impl_.get();
  std::weak_ptr<bool> alive = impl_->alive;
  ask.limit = base::Timer::oneShot(limit, [impl, alive, id] {
    auto a = alive.lock();
    if (!a || !*a) return;
    auto it = impl->positionAsks.find(id);
    if (it == impl->positionAsks.end()) return;
    // The completer is moved out before its entry is erased, and completed last, so a callback
    // that asks again finds the map in order.
    auto done = std::move(it->second.done);
    impl->positionAsks.erase(it);
    done.complete(std::nullopt);
  });
  impl_->send(base::Json{{"t", "ask"}, {"id", id}, {"what", "position"}, {"limit", limit.count()}}
                  .dump(-1, ' ', false, base::Json::error_handler_t::replace));
  return future;
}

// Counts a load as started and returns the function that ends it. Calling that function twice
// counts once, and calling it after the session is gone does nothing.
std::function<void()> HtmlSession::beginLoad() {
  ++impl_->loads;
  std::weak_ptr<bool> alive = impl_->alive;
  return [this, alive, ended = false]() mutable {
    auto a = alive.lock();
    if (ended || !a || !*a) return;
    ended = true;
    if (--impl_->loads == 0) checkLoaded(0);
  };
}

bool HtmlSession::loading() const {
  return impl_->loads > 0;
}

void HtmlSession::setOnLoaded(std::function<void()> loaded) {
  impl_->onLoaded = std::move(loaded);
}

// What the answer led to (the next request of a sequence, the frame showing the data) happens
// on the loop's next turns: told only when nothing followed.
void HtmlSession::checkLoaded(int turns) {
  std::weak_ptr<bool> alive = impl_->alive;
  // A load begun in the meantime stops the check, as its own end will start another. A pending
  // frame puts it off by a turn, at most eight times, so a spinner that keeps asking for frames
  // cannot hold the report back for good.
  base::postTask([this, alive, turns] {
    auto a = alive.lock();
    if (!a || !*a || impl_->loads > 0) return;
    if (impl_->framePosted && turns < 8) {
      checkLoaded(turns + 1);
      return;
    }
    if (impl_->onLoaded) impl_->onLoaded();
  });
}

// Writes the full page body and makes it the new baseline: signatures, unsent changes and scroll
// positions start afresh, and later patches are measured against this output.
std::string HtmlSession::bodyHtml() {
  Binding::Scope scope(*binding_);
  // Pending work is drawn first so the body is current. The change list is discarded because the
  // whole tree is written below.
  if (binding_->hasScheduledFrame() || binding_->buildOwner().hasDirtyElements()) {
    binding_->drawFrame();
    (void)binding_->takeFrameChanges();
  }
  impl_->vars = treeVars(binding_->rootElement(), viewport_.dark);
  // Escaped because the colours may hold a quoted font name, and the quotes would end the style
  // attribute.
  std::string out = "<div id=\"app\" style=\"" + escaped(impl_->vars) + "\">";
  impl_->signatures.clear();
  impl_->unsent.clear();
  // A fresh page shows its views at the top, so forgetting the old offsets lets the next frame
  // scroll those the tree has elsewhere.
  impl_->scrolls.clear();
  WriteOptions options{.viewportWidth = viewport_.width,
                       .viewportHeight = viewport_.height,
                       .signatures = &impl_->signatures};
  if (Element* root = binding_->rootElement()) {
    // When the root itself renders nothing, the render elements without a render parent are
    // written side by side; anything deeper is written by its parent.
    std::vector<RenderElement*> tops;
    if (auto* r = root->asRender())
      tops.push_back(r);
    else
      visitTree(*root, [&](Element& e) {
        if (auto* r = e.asRender(); r && !r->renderParent()) tops.push_back(r);
      });
    for (auto* r : tops) writeNode(*r, out, options);
  }
  out += "</div>";
  impl_->lastBodyBytes = out.size();
  return out;
}

// Uses the engine's own light and dark themes, not the tree's. The tree's colours sit on the #app
// box, and being nearer to the content they win over these.
std::string HtmlSession::headHtml() const {
  const ThemeData light = ThemeData::light();
  const ThemeData dark = ThemeData::dark();
  auto vars = themeVars;
  std::string family = light.fontFamily.empty() ? std::string("Plus Jakarta Sans") : light.fontFamily;
  std::string out = "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">";
  out += "<meta name=\"color-scheme\" content=\"light dark\"><style>";
  struct Face {
    const char* family;
    const char* file;
    int weight;
  };
  static const Face faces[] = {
      {"Plus Jakarta Sans", "plus-jakarta-sans-latin-400-normal", 400},
      {"Plus Jakarta Sans", "plus-jakarta-sans-latin-500-normal", 500},
      {"Plus Jakarta Sans", "plus-jakarta-sans-latin-600-normal", 600},
      {"Plus Jakarta Sans", "plus-jakarta-sans-latin-700-normal", 700},
      {"Plus Jakarta Sans", "plus-jakarta-sans-latin-800-normal", 800},
      {"Urbanist", "urbanist-latin-400-normal", 400},
      {"Urbanist", "urbanist-latin-500-normal", 500},
      {"Urbanist", "urbanist-latin-600-normal", 600},
      {"Urbanist", "urbanist-latin-700-normal", 700},
      {"Urbanist", "urbanist-latin-800-normal", 800},
      {"Material Icons", "material-icons-latin-400-normal", 400},
      {"Font Awesome 7 Brands", "fa-brands-400", 400},
  };
  for (const auto& f : faces) {
    out += "@font-face{font-family:\"";
    out += f.family;
    out += "\";font-weight:" + std::to_string(f.weight) + ";font-display:swap;src:url(/_/fonts/";
    out += f.file;
    out += ".woff2) format(\"woff2\")";
    // Files with this prefix are offered as woff2 only; the others get a woff fallback after it.
    if (std::string_view(f.file).starts_with("fa-")) {
      out += "}";
      continue;
    }
    out += ",url(/_/fonts/";
    out += f.file;
    out += ".woff) format(\"woff\")}";
  }
  // The fallback --font comes first, so one set by the theme's own variables overrides it.
  out += ":root{--font:\"" + familyName(family) + "\",system-ui,sans-serif;" + vars(light) + "}";
  out += ":root[data-dark]{" + vars(dark) + "}";
  // Follows the system setting unless the page carries data-light; data-dark forces the dark
  // colours whatever the system says.
  out += "@media (prefers-color-scheme:dark){:root:not([data-light]){" + vars(dark) + "}}";
  out += baseStyleSheet();
  out += "</style>";
  return out;
}

// An estimate, not a measurement: 1000 elements count as 480000 bytes, plus the last body, the
// last patch and any file still arriving. It walks the whole tree on each call.
std::size_t HtmlSession::approximateBytes() const {
  std::size_t elements = 0;
  if (Element* root = binding_->rootElement()) visitTree(*root, [&](Element&) { ++elements; });
  // An element with its widget, state and render record costs some hundreds of bytes; the
  // last page and patch written are held by the server as they go out.
  const std::size_t arriving = impl_->fileAsk ? impl_->fileAsk->bytes.size() : 0;
  return sizeof(*this) + elements * 480 + impl_->lastBodyBytes + impl_->lastSentBytes + arriving;
}

namespace {

// Accepts only a non-negative whole number, so -1, 1.5 and "7" all give nothing.
std::optional<std::uint64_t> nodeId(const base::Json& m) {
  auto it = m.find("n");
  if (it == m.end() || !it->is_number_unsigned()) return std::nullopt;
  return it->get<std::uint64_t>();
}

// A missing key, a wrong type and a non-finite value all give nothing, so callers can clamp and
// compare without checking again.
std::optional<double> number(const base::Json& m, const char* key) {
  auto it = m.find(key);
  if (it == m.end() || !it->is_number()) return std::nullopt;
  double v = it->get<double>();
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<std::string> string(const base::Json& m, const char* key) {
  auto it = m.find(key);
  if (it == m.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Sends press and release along the same path, so a browser click reaches the handlers a pointer
// would.
void tap(Binding& b, RenderElement* e) {
  auto path = hitPathFrom(e);
  b.pointerRouter().dispatch({.type = PointerEventType::down}, path);
  b.pointerRouter().dispatch({.type = PointerEventType::up}, path);
}

// Selection offsets count code points and are held within the text. For "abc", s=9 becomes 3;
// without "s" the cursor goes to the end, and without "e" the selection is collapsed at its start.
TextEditingValue editedValue(const base::Json& m, std::string text) {
  int length = codePointsIn(text);
  int start = static_cast<int>(std::clamp(number(m, "s").value_or(length), 0.0, double(length)));
  int end = static_cast<int>(std::clamp(number(m, "e").value_or(start), 0.0, double(length)));
  return {std::move(text), {start, end}};
}

// Finds the deepest navigator that can pop, so back closes an inner route before an outer one. At
// equal depth the first one visited is kept.
NavigatorState* topNavigator(Element* root) {
  NavigatorState* found = nullptr;
  int depth = -1;
  if (!root) return nullptr;
  visitTree(*root, [&](Element& e) {
    auto* se = dynamic_cast<StatefulElement*>(&e);
    if (!se) return;
    if (auto* nav = dynamic_cast<NavigatorState*>(se->state()); nav && nav->canPop() && e.depth() > depth) {
      found = nav;
      depth = e.depth();
    }
  });
  return found;
}

}  // namespace

// Handles one message from the page. Malformed JSON, unknown types and ids of nodes that no longer
// exist are ignored, as the page may speak of a tree that has since changed.
void HtmlSession::handleMessage(std::string_view json) {
  base::Json m = base::Json::parse(json, nullptr, false);
  if (m.is_discarded() || !m.is_object()) return;
  auto type = string(m, "t");
  if (!type) return;
  Binding::Scope scope(*binding_);
  // Only ever raised, so a message arriving out of order cannot take the acknowledgement back.
  if (auto seq = number(m, "q"); seq && *seq > double(impl_->lastInputSeq))
    impl_->lastInputSeq = static_cast<std::int64_t>(*seq);

  if (*type == "resize") {
    // Fields missing from the message keep their earlier values.
    Viewport v = viewport_;
    if (auto w = number(m, "w")) v.width = *w;
    if (auto h = number(m, "h")) v.height = *h;
    if (auto it = m.find("dark"); it != m.end() && it->is_boolean()) v.dark = it->get<bool>();
    if (auto r = number(m, "dpr")) v.devicePixelRatio = *r;
    viewport_ = v;
    binding_->setMetrics(metricsFor(v));
    return;
  }
  if (*type == "back") {
    if (auto* nav = topNavigator(binding_->rootElement())) (void)nav->maybePop();
    return;
  }
  if (*type == "file" || *type == "chunk" || *type == "answer") {
    answered(*type, m);
    return;
  }

  // The node may be null up to the check below, because Escape is handled without one.
  auto id = nodeId(m);
  RenderElement* e = id ? binding_->buildOwner().renderById(*id) : nullptr;
  if (*type == "key") {
    auto key = string(m, "k").value_or("");
    if (key == "Escape") {
      binding_->focusManager().dispatchKey({.type = KeyEventType::down, .key = LogicalKey::escape});
      binding_->focusManager().dispatchKey({.type = KeyEventType::up, .key = LogicalKey::escape});
      return;
    }
    if (key == "Enter" && e)
      if (auto* p = e->propsAs<EditableTextProps>(); p && p->client) p->client->performAction(p->action);
    return;
  }
  if (!e) return;

  if (*type == "click") {
    // A click with "s" names a text span by index and calls that span's handler directly; it never
    // becomes a tap on the node, even if the span has no handler.
    if (auto span = number(m, "s")) {
      auto* p = e->propsAs<RawTextProps>();
      std::size_t i = static_cast<std::size_t>(std::max(0.0, *span));
      if (p && i < p->spans.size() && p->spans[i].onTap) p->spans[i].onTap();
      return;
    }
    tap(*binding_, e);
  } else if (*type == "input") {
    auto* p = e->propsAs<EditableTextProps>();
    auto text = string(m, "v");
    // Edits to a read-only or disabled field are dropped here, whatever the page let the user
    // type.
    if (!p || !p->client || !text || p->readOnly || !p->enabled) return;
    p->client->userEditedValue(editedValue(m, std::move(*text)));
  } else if (*type == "submit") {
    if (auto* p = e->propsAs<EditableTextProps>(); p && p->client) p->client->performAction(p->action);
  } else if (*type == "focus") {
    if (auto* p = e->propsAs<EditableTextProps>(); p && p->client && !p->focused) p->client->requestFocus();
  } else if (*type == "blur") {
    auto* p = e->propsAs<EditableTextProps>();
    // Only a field the tree still holds as focused gives up focus. A blur arriving after focus has
    // moved on would otherwise take it from the new field.
    if (p && p->focused)
      if (FocusNode* f = binding_->focusManager().primaryFocus()) f->unfocus();
  } else if (*type == "change") {
    if (auto* p = e->propsAs<DropdownProps>(); p && p->onChanged) {
      // The value is the item's index as decimal text, and an empty or missing one clears the
      // choice. "2" picks the third item; "2x", an index past the end or a disabled item does
      // nothing.
      auto v = string(m, "v").value_or("");
      if (v.empty()) {
        p->onChanged(std::nullopt);
        return;
      }
      char* end = nullptr;
      unsigned long i = std::strtoul(v.c_str(), &end, 10);
      if (end && *end == '\0' && i < p->items.size() && p->items[i].enabled) p->onChanged(p->items[i].value);
    } else if (auto* s = e->propsAs<SliderProps>(); s && s->onChanged) {
      // The slider's value may come as a number or as text that is a number in full. It is clamped
      // to the slider's range, and change and change end are reported together.
      auto v = number(m, "v");
      if (!v && string(m, "v")) {
        char* end = nullptr;
        auto text = *string(m, "v");
        double d = std::strtod(text.c_str(), &end);
        if (end && *end == '\0' && std::isfinite(d)) v = d;
      }
      if (!v) return;
      double value = std::clamp(*v, s->min, s->max);
      s->onChanged(value);
      if (s->onChangeEnd) s->onChangeEnd(value);
    }
  } else if (*type == "scroll") {
    double y = number(m, "y").value_or(0), h = number(m, "h").value_or(0), max = number(m, "m").value_or(0);
    if (auto* list = dynamic_cast<LazyListElement*>(e)) {
      list->controller().applyDimensions(std::max(0.0, max), std::max(0.0, h));
      list->controller().jumpTo(y);
      // Recorded as the page's position, so the next runFrame sees no difference and does not
      // scroll the page back at the user.
      impl_->scrolls[e->id()] = list->controller().offset();
      list->setMeasuredByLayout();
      if (auto a = number(m, "a")) {
        const auto* lp = list->propsAs<ListViewProps>();
        int cache = lp ? lp->cacheItems : 3;
        // Widens the visible range by the cache on both sides: a=10, b=15 with a cache of 3 lays
        // out 7 to 18, and a=1 starts at 0, not -2.
        int first = static_cast<int>(std::max(0.0, *a)) - cache;
        int last = static_cast<int>(std::max(*a, number(m, "b").value_or(*a + 1))) + cache;
        list->setLayoutRange(std::max(0, first), std::max(0, last));
      }
    } else if (auto* view = dynamic_cast<ScrollViewElement*>(e)) {
      auto c = view->sharedController();
      c->applyDimensions(std::max(0.0, max), std::max(0.0, h));
      c->jumpTo(y);
      impl_->scrolls[e->id()] = c->offset();
    }
  } else if (*type == "strokes") {
    // Points local to the node's box, one list of x,y pairs per stroke, drawn as pointer moves.
    auto it = m.find("strokes");
    if (it == m.end() || !it->is_array()) return;
    auto path = hitPathFrom(e);
    // Counted over all strokes together, so one message brings at most 20000 points however they
    // are divided.
    std::size_t points = 0;
    for (const auto& stroke : *it) {
      if (!stroke.is_array() || stroke.size() < 2) continue;
      std::vector<Offset> pts;
      // Takes the numbers in pairs; an odd one at the end is ignored, and invalid pairs are
      // skipped but still counted.
      for (std::size_t i = 0; i + 1 < stroke.size() && points < 20000; i += 2, ++points) {
        if (!stroke[i].is_number() || !stroke[i + 1].is_number()) continue;
        double x = stroke[i].get<double>(), y = stroke[i + 1].get<double>();
        if (std::isfinite(x) && std::isfinite(y)) pts.push_back({x, y});
      }
      if (pts.empty()) continue;
      auto event = [&](PointerEventType t, Offset at, Offset delta) {
        binding_->pointerRouter().dispatch(
            {.type = t, .position = at, .delta = delta, .buttons = t == PointerEventType::up ? 0 : kPrimaryButton,
             .kind = PointerDeviceKind::touch, .localPosition = at},
            path);
      };
      event(PointerEventType::down, pts.front(), {});
      // Each move carries its distance from the point before: 10,10,20,15 gives a press at
      // (10,10), a move by (10,5) and a release at (20,15). A single point gives just press and
      // release.
      for (std::size_t i = 1; i < pts.size(); ++i) event(PointerEventType::move, pts[i], pts[i] - pts[i - 1]);
      event(PointerEventType::up, pts.back(), {});
    }
  }
}

// Matches the page's replies to what was asked. "answer" cancels a file request or settles a
// position, "file" announces size and type, and "chunk" brings the bytes in order.
void HtmlSession::answered(const std::string& type, const base::Json& m) {
  auto idOf = [&]() -> std::optional<std::int64_t> {
    auto it = m.find("id");
    if (it == m.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<std::int64_t>();
  };
  const auto id = idOf();
  if (!id) return;
  auto& file = impl_->fileAsk;
  using Outcome = ChosenFile::Outcome;
  if (type == "answer") {
    if (file && file->id == *id) {
      impl_->endFile(Outcome::cancelled);
      return;
    }
    auto it = impl_->positionAsks.find(*id);
    if (it == impl_->positionAsks.end()) return;
    auto done = std::move(it->second.done);
    impl_->positionAsks.erase(it);
    const auto lat = number(m, "lat"), lng = number(m, "lng"), acc = number(m, "acc");
    // Latitude and longitude must both be present and in range; a missing or negative accuracy
    // becomes 0 instead of failing the answer.
    const bool valid = lat && lng && std::abs(*lat) <= 90 && std::abs(*lng) <= 180;
    if (!valid) {
      done.complete(std::nullopt);
      return;
    }
    done.complete(BrowserPosition{*lat, *lng, std::max(0.0, acc.value_or(0))});
    return;
  }
  if (!file || file->id != *id) return;
  if (type == "file") {
    auto size = number(m, "size");
    // The size may be announced once and must be a whole, non-negative number; a second
    // announcement ends the request as unreadable.
    if (file->size || !size || *size < 0 || *size != std::floor(*size)) {
      impl_->endFile(Outcome::unreadable);
      return;
    }
    if (*size > double(file->maxBytes)) {
      impl_->endFile(Outcome::tooLarge);
      return;
    }
    file->size = static_cast<std::size_t>(*size);
    file->type = string(m, "type").value_or("").substr(0, 100);
  } else {
    // Sizes are checked before the text is decoded: a chunk can only bring what is still due.
    auto at = number(m, "at");
    auto it = m.find("d");
    const bool inOrder = file->size && at && *at == double(file->bytes.size()) && it != m.end() &&
                         it->is_string();
    const std::string* text = inOrder ? it->get_ptr<const std::string*>() : nullptr;
    // Cannot wrap below zero, because a chunk larger than what is due is refused and a complete
    // file leaves the slot at once.
    const std::size_t due = file->size ? *file->size - file->bytes.size() : 0;
    // Four base64 characters carry up to three bytes, and padding can make the estimate two too
    // high. With 4 bytes due, 8 characters estimate 6 and pass, while 12 estimate 9 and are
    // refused.
    if (!text || text->empty() || text->size() > kFileChunkText || text->size() % 4 != 0 ||
        text->size() / 4 * 3 > due + 2) {
      impl_->endFile(Outcome::unreadable);
      return;
    }
    auto bytes = base::base64Decode(*text);
    // The estimate above allows for padding, so the exact length is checked again after decoding.
    if (!bytes || bytes->size() > due) {
      impl_->endFile(Outcome::unreadable);
      return;
    }
    file->bytes += *bytes;
  }
  // Also reached after the announcement, so an empty file is complete without any chunk.
  if (file->size && file->bytes.size() == *file->size) impl_->endFile(Outcome::chosen);
}

}  // namespace ui::html
