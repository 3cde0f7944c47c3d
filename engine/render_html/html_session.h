// One browser page of a widget tree: the tree runs under a binding of its own (no painted host),
// the browser lays out the HTML this writes, and the page's script sends its events back as JSON
// messages; each frame's changes go out as one patch of the changed subtrees.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/widget.h"

namespace ui {
class Binding;
}

namespace ui::html {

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
  // One client message (JSON text, from the script); malformed or unknown ones are ignored.
  void handleMessage(std::string_view json);
  // Called on the main loop whenever there are changes to send (after an event, a completed
  // future, a timer, an animation); the argument is one JSON message for the script.
  void setOnSend(std::function<void(std::string json)> send);
  // For the per-session memory cap.
  std::size_t approximateBytes() const;

  // Builds and sends what is pending now, without waiting for the loop's turn (tests, and a
  // server that wants the answer before it writes).
  void flush();
  const Viewport& viewport() const { return viewport_; }
  ui::Binding& binding() { return *binding_; }

 private:
  struct Impl;
  void requestFrame();
  void runFrame();

  Viewport viewport_;
  std::unique_ptr<ui::Binding> binding_;
  std::unique_ptr<Impl> impl_;
};

// The script's text, served by oskendel_web at "/_/client.js".
std::string_view clientScript();

}  // namespace ui::html
