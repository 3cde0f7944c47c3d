/*
 * Answers two calls on the clipboard channel by handing each to a coroutine over one
 * GtkClipboardPlatform, which the handler and the calls in progress share.
 */
#include "plugins/clipboard/clipboard_plugin.h"

#include <memory>

#include "engine/render_gtk/gtk_clipboard.h"
#include "plugins/support/plugin_support.h"

namespace {

using ui::render_gtk::GtkClipboardPlatform;

// The parameters are taken by value because they must live in the coroutine's frame while it is
// suspended.
base::Future<base::Json> setText(std::shared_ptr<GtkClipboardPlatform> clipboard,
                                 std::string text) {
  co_await clipboard->setText(std::move(text));
  co_return base::Json(nullptr);
}

base::Future<base::Json> getText(std::shared_ptr<GtkClipboardPlatform> clipboard) {
  auto text = co_await clipboard->getText();
  co_return text ? base::Json(*text) : base::Json(nullptr);
}

}  // namespace

void clipboard_plugin_register_with_registrar(UiPluginRegistrar* registrar) {
  auto clipboard = std::make_shared<GtkClipboardPlatform>();
  plugins::serveChannel(registrar, [clipboard](const ui::MethodCall& call) {
    ui::requireObjectArguments(call);
    if (call.method != "setText" && call.method != "getText") plugins::unknownMethod(call);
    // Tested on each call and after the method name, so an unknown method is reported as such even
    // without a display.
    if (!gdk_display_get_default())
      throw ui::PlatformException("no_display", "clipboard: no display");
    if (call.method == "setText")
      return setText(clipboard, ui::requireArgument<std::string>(call, "text"));
    return getText(clipboard);
  });
}
