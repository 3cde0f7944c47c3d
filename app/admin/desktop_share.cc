/*
 * Asks for a target path over a method channel, copies the file there and opens a mail link, each
 * step only after the one before has finished.
 */
#include "app/admin/desktop_share.h"

#include <filesystem>
#include <optional>

#include "app/wexloom/launch_url.h"
#include "base/json.h"
#include "engine/channels/method_channel.h"
#include "platform/http/http_client.h"

namespace app {

base::Future<void> shareFileOnDesktop(SharedFile file) {
  namespace fs = std::filesystem;
  base::Json args = {
      {"title", file.subject},
      {"suggestedName", fs::path(file.path).filename().string()},
      {"acceptedTypes", base::Json::array({{{"label", file.subject},
                                            {"mimeTypes", base::Json::array({file.mimeType})}}})},
  };
  base::Json chosen =
      co_await ui::MethodChannel("baltrune/file_selector").invokeMethod("saveFile", args);
  if (!chosen.is_string()) co_return;
  const fs::path target = chosen.get<std::string>();
  std::error_code same;
  // Picking the file itself as target skips the copy, since copy_file fails on one and the same
  // file. A target that does not exist yet makes equivalent() return false, so the copy runs.
  if (!fs::equivalent(file.path, target, same))
    fs::copy_file(file.path, target, fs::copy_options::overwrite_existing);
  // A mail link cannot carry an attachment, so the message names where the copy is.
  co_await launchURL("mailto:?subject=" + http::encodeComponent(file.subject) +
                     "&body=" + http::encodeComponent(target.string()));
}

}  // namespace app
