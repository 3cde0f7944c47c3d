/*
 * Routes text reads and writes for two separate clipboards, the ordinary one and the primary
 * selection, to whichever platform object is installed in each. Both holders are process-wide
 * function-local statics that start out in memory, so reads and writes work before anything is
 * installed. Installing into one leaves the other as it was.
 */
#include "engine/core/clipboard.h"

namespace ui {
namespace {

std::shared_ptr<ClipboardPlatform>& slot() {
  static std::shared_ptr<ClipboardPlatform> p = std::make_shared<InMemoryClipboard>();
  return p;
}

std::shared_ptr<ClipboardPlatform>& primarySlot() {
  static std::shared_ptr<ClipboardPlatform> p = std::make_shared<InMemoryClipboard>();
  return p;
}

}  // namespace

base::Future<void> InMemoryClipboard::setText(std::string t) {
  text = std::move(t);
  return base::readyFuture();
}

base::Future<std::optional<std::string>> InMemoryClipboard::getText() {
  return base::Future<std::optional<std::string>>::ready(text);
}

base::Future<void> Clipboard::setText(std::string text) {
  return slot()->setText(std::move(text));
}

base::Future<std::optional<std::string>> Clipboard::getText() {
  return slot()->getText();
}

void Clipboard::install(std::shared_ptr<ClipboardPlatform> platform) {
  // A null platform is replaced here, so the slot always holds an object and the calls above can
  // go through it unchecked.
  slot() = platform ? std::move(platform) : std::make_shared<InMemoryClipboard>();
}

std::shared_ptr<ClipboardPlatform> Clipboard::installed() {
  return slot();
}

base::Future<void> PrimarySelection::setText(std::string text) {
  return primarySlot()->setText(std::move(text));
}

base::Future<std::optional<std::string>> PrimarySelection::getText() {
  return primarySlot()->getText();
}

void PrimarySelection::install(std::shared_ptr<ClipboardPlatform> platform) {
  primarySlot() = platform ? std::move(platform) : std::make_shared<InMemoryClipboard>();
}

std::shared_ptr<ClipboardPlatform> PrimarySelection::installed() {
  return primarySlot();
}

}  // namespace ui
