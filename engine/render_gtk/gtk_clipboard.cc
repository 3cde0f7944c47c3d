#include "engine/render_gtk/gtk_clipboard.h"

#include <gtk/gtk.h>

#include <stdexcept>

namespace ui::render_gtk {
namespace {

GtkClipboard* clipboard(GdkAtom selection) {
  GdkDisplay* display = gdk_display_get_default();
  return display ? gtk_clipboard_get_for_display(display, selection) : nullptr;
}

std::exception_ptr noDisplay() {
  return std::make_exception_ptr(std::runtime_error("clipboard: no display"));
}

using TextCompleter = base::Completer<std::optional<std::string>>;

void onText(GtkClipboard*, const gchar* text, gpointer data) {
  // GTK calls back once for every request, with no text when there is none or the owner did
  // not answer.
  std::unique_ptr<TextCompleter> completer(static_cast<TextCompleter*>(data));
  completer->complete(text ? std::optional<std::string>(text) : std::nullopt);
}

}  // namespace

base::Future<void> GtkClipboardPlatform::setText(std::string text) {
  GtkClipboard* cb = clipboard(selection_);
  if (!cb) return base::Future<void>::failed(noDisplay());
  if (text.size() > std::size_t(G_MAXINT))
    return base::Future<void>::failed(
        std::make_exception_ptr(std::length_error("clipboard: text too long")));
  gtk_clipboard_set_text(cb, text.data(), int(text.size()));
  // Lets a clipboard manager keep the text after this program exits.
  if (selection_ == GDK_SELECTION_CLIPBOARD) gtk_clipboard_set_can_store(cb, nullptr, 0);
  return base::readyFuture();
}

base::Future<std::optional<std::string>> GtkClipboardPlatform::getText() {
  GtkClipboard* cb = clipboard(selection_);
  if (!cb) return base::Future<std::optional<std::string>>::failed(noDisplay());
  auto* completer = new TextCompleter();
  auto future = completer->future();
  gtk_clipboard_request_text(cb, onText, completer);
  return future;
}

}  // namespace ui::render_gtk
