// Plain text on the system clipboard and on the primary selection. The embedder installs the
// platform's (GTK's CLIPBOARD selection); until then, and in the headless tester, an in-memory one
// stands in.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/future.h"

namespace ui {

// What a platform provides. Reads are asynchronous: another program may own the clipboard.
class ClipboardPlatform {
 public:
  virtual ~ClipboardPlatform() = default;
  virtual base::Future<void> setText(std::string text) = 0;
  // Empty when the clipboard holds no text.
  virtual base::Future<std::optional<std::string>> getText() = 0;
};

// Keeps the text in the process (headless programs and tests).
class InMemoryClipboard : public ClipboardPlatform {
 public:
  base::Future<void> setText(std::string text) override;
  base::Future<std::optional<std::string>> getText() override;
  std::optional<std::string> text;
};

class Clipboard {
 public:
  static base::Future<void> setText(std::string text);
  static base::Future<std::optional<std::string>> getText();
  // nullptr puts a fresh in-memory clipboard back.
  static void install(std::shared_ptr<ClipboardPlatform> platform);
  static std::shared_ptr<ClipboardPlatform> installed();
};

// The primary selection: the text last selected anywhere on the desktop, which a middle click
// pastes. Selecting text in a field sets it. The embedder installs the display's PRIMARY
// selection; until then it is in memory.
class PrimarySelection {
 public:
  static base::Future<void> setText(std::string text);
  static base::Future<std::optional<std::string>> getText();
  // nullptr puts a fresh in-memory one back.
  static void install(std::shared_ptr<ClipboardPlatform> platform);
  static std::shared_ptr<ClipboardPlatform> installed();
};

}  // namespace ui
