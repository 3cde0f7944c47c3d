/*
 * Clipboard reads and writes become setText and getText calls on one method channel, and each
 * coroutine waits for its reply.
 */
#include "engine/render_gtk/channel_clipboard.h"

#include "engine/channels/method_channel.h"

namespace ui::render_gtk {

base::Future<void> ChannelClipboard::setText(std::string text) {
  co_await MethodChannel(kClipboardChannel)
      .invokeMethod("setText", base::Json{{"text", std::move(text)}});
}

base::Future<std::optional<std::string>> ChannelClipboard::getText() {
  base::Json reply =
      co_await MethodChannel(kClipboardChannel).invokeMethod("getText", base::Json::object());
  // A reply of another type, null included, reads as no text.
  if (reply.is_string()) co_return reply.get<std::string>();
  co_return std::nullopt;
}

}  // namespace ui::render_gtk
