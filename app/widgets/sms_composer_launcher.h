// Drafts a text for a client in a dialog and hands it to the desktop's messaging application
// through an "sms:" link, or "smsto:" where "sms:" is not taken.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

class SmsComposerLauncher {
 public:
  // None on success, else "No phone number on file." or "Could not open Messages.".
  static base::Future<std::optional<std::string>> open(std::optional<std::string> body,
                                                       std::optional<std::string> phone);
  // Shows the draft dialog, then opens the messaging application; errors go to a snack bar.
  static base::Future<void> composeAndOpen(
      ui::StateBase& view, std::optional<std::string> clientName, std::optional<std::string> phone,
      std::optional<std::string> initialBody = std::nullopt,
      std::optional<std::vector<std::string>> quickDrafts = std::nullopt);

  // The links tried in order for a normalised number and a body (trimmed; empty means none).
  static std::vector<std::string> candidateLinks(const std::string& number,
                                                 const std::optional<std::string>& body);
  // UTF-8 percent-encoding that keeps letters, digits and - _ . ! ~ * ' ( ).
  static std::string encodeUriComponent(std::string_view text);
};

}  // namespace app
