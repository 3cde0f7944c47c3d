// One browser page of a widget tree: the tree runs under a binding of its own (no painted host),
// the browser lays out the HTML this writes, and the page's script sends its events back as JSON
// messages; each frame's changes go out as one patch of the changed subtrees.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/future.h"
#include "base/json.h"
#include "engine/core/widget.h"

namespace ui {
class Binding;
}

namespace ui::html {

// A file the person picks in the page's browser, for the tree.
struct FileRequest {
  std::string accept;    // the file input's accept list: "image/png,image/jpeg"
  bool capture = false;  // a phone opens its camera first
  std::size_t maxBytes = 10u << 20;
};

struct ChosenFile {
  enum class Outcome { chosen, cancelled, tooLarge, unreadable };
  Outcome outcome = Outcome::cancelled;
  std::string bytes;
  // What the browser calls it (from the file's name): a hint only, the bytes decide.
  std::string type;
};

struct BrowserPosition {
  double latitude = 0, longitude = 0, accuracyMeters = 0;
};

// The largest file a page may send, whatever a caller asks for.
inline constexpr std::size_t kMaxChosenFileBytes = 32u << 20;
// The most Base64 text one "chunk" message carries (it stays under the server's message cap).
inline constexpr std::size_t kFileChunkText = 48u << 10;

struct Viewport {
  double width = 390;
  double height = 844;
  bool dark = false;
  double devicePixelRatio = 1;
};

class HtmlSession {
 public:
  // Mounts root under the engine's binding with MediaQuery from the viewport (the browser's size).
  HtmlSession(ui::Widget root, Viewport viewport);
  ~HtmlSession();
  HtmlSession(const HtmlSession&) = delete;
  HtmlSession& operator=(const HtmlSession&) = delete;

  // <style> (theme light and dark colours, fonts as @font-face urls under "/_/fonts/").
  std::string headHtml() const;
  // The whole current tree as HTML, readable without script.
  std::string bodyHtml();
  // One client message (JSON text, from the script); malformed or unknown ones are ignored. Each
  // has "t" and a number "q"; "n" is a node's data-n: {"t":"click","n","s"?(a span)},
  // {"t":"input","n","v","s","e"} (text, caret in code points), {"t":"change","n","v"},
  // {"t":"focus"|"blur"|"submit","n"}, {"t":"key","k":"Enter"|"Escape","n"?},
  // {"t":"scroll","n","y","h","m","a"?,"b"?} (offset, view, furthest offset, rows in view),
  // {"t":"strokes","n","strokes":[[x,y,x,y,...],...]}, {"t":"resize","w","h","dark","dpr"},
  // {"t":"back"}; answers to what the session asked (see chooseFile, currentPosition):
  // {"t":"file","id","size","type"} then {"t":"chunk","id","at","d"} (a byte offset, Base64 of at
  // most kFileChunkText) until size bytes are in, {"t":"answer","id"} (nothing chosen, no
  // position), {"t":"answer","id","lat","lng","acc"}.
  void handleMessage(std::string_view json);
  // Called on the main loop whenever there are changes to send (after an event, a completed
  // future, a timer, an animation); the argument is one JSON message for the script:
  //   {"t":"patch","ack":q,"d":depth,"nodes":[{"n":id,"h":html}]}: each node replaces the one
  //     with data-n="id"; ack is the last message number ("q") handled, d 2 while a route can pop,
  //     "v" (when the theme changed) the new style of the page's #app box (its colours), "s"
  //     [{"n":id,"y":offset}] the scroll views the tree moved itself;
  //   {"t":"open","u":url}: go to that address;
  //   {"t":"ask","id","what":"file","accept","capture","max"}: a file input for the person;
  //   {"t":"ask","id","what":"position","limit"}: the browser's position, within limit ms.
  // The session must not be destroyed inside this call (end it on a later turn of the loop).
  void setOnSend(std::function<void(std::string json)> send);
  // For the per-session memory cap.
  std::size_t approximateBytes() const;

  // The page's loads: a request its tree sent (the host counts them, finding the page with
  // current()) that has not come back. beginLoad counts one; the function it answers ends it
  // (once; harmless after the session is gone).
  std::function<void()> beginLoad();
  bool loading() const;
  // Called on a later turn of the loop whenever the last load has ended and the frame it led to
  // is built: the first answer need wait no longer.
  void setOnLoaded(std::function<void()> loaded);

  // Sends the browser to url (a payment page, a document) in place of this page; only http and
  // https addresses go, false for any other.
  bool openUrl(std::string_view url);

  // Asks the browser for a file the person picks. One at a time: a new ask cancels the one
  // before. Cancelled at once while no script is connected; a file larger than the request's
  // maxBytes, or sent out of order or not as Base64, is refused before its bytes are kept.
  base::Future<ChosenFile> chooseFile(FileRequest request);
  // The browser's position; none when it gives none within limit (refused, off, no fix).
  base::Future<std::optional<BrowserPosition>> currentPosition(std::chrono::milliseconds limit);

  // Builds and sends what is pending now, without waiting for the loop's turn (tests, and a
  // server that wants the answer before it writes).
  void flush();
  // The session whose tree is at work now: inside its messages and frames, and in what its
  // states run later (their Tasks after a co_await, their timers). Null elsewhere. A host's
  // service that the tree calls without a context (opening a web address) finds its page here.
  static HtmlSession* current();

  const Viewport& viewport() const { return viewport_; }
  ui::Binding& binding() { return *binding_; }

 private:
  struct Impl;
  void requestFrame();
  void runFrame();
  void checkLoaded(int turns);
  void answered(const std::string& type, const base::Json& m);

  Viewport viewport_;
  std::unique_ptr<ui::Binding> binding_;
  std::unique_ptr<Impl> impl_;
};

// The script's text, served by oskendel_web at "/_/client.js".
std::string_view clientScript();

}  // namespace ui::html
