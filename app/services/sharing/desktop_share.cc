/*
 * Saves copies of files where the user chooses, then opens a mail message that names those places.
 * Both entry points follow the same path: ask the platform's file selector, stop quietly if it
 * gives no path, write the copies, and open the message last. An error from any step passes to the
 * caller through the returned future.
 */
#include "app/services/sharing/desktop_share.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>

#include "app/wexloom/launch_url.h"
#include "base/json.h"
#include "engine/channels/method_channel.h"
#include "platform/http/http_client.h"

namespace app {
namespace {

namespace fs = std::filesystem;

// Copying a file onto itself is an error for copy_file, so that case is skipped and the file is
// left as it is.
void copyTo(const fs::path& source, const fs::path& target) {
  // With an error code, a target that does not exist yet makes equivalent return false instead of
  // throwing, and the copy goes ahead.
  std::error_code same;
  if (!fs::equivalent(source, target, same))
    fs::copy_file(source, target, fs::copy_options::overwrite_existing);
}

// A mail link cannot carry an attachment, so the message names where the copies are.
base::Future<void> openMessage(const std::string& subject, const std::string& body) {
  // Unencoded, an & in the subject or a path would end its field early.
  co_await launchURL("mailto:?subject=" + http::encodeComponent(subject) +
                     "&body=" + http::encodeComponent(body));
}

}  // namespace

std::string SharedFile::fileName() const {
  return bytes ? name : fs::path(path).filename().string();
}

files::Bytes SharedFile::contents() const {
  if (bytes) return *bytes;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("Cannot read " + path);
  return files::Bytes(std::istreambuf_iterator<char>(in), {});
}

base::Future<void> shareFileOnDesktop(SharedFile file) {
  base::Json args = {
      {"title", file.subject},
      {"suggestedName", file.fileName()},
      {"acceptedTypes", base::Json::array({{{"label", file.subject},
                                            {"mimeTypes", base::Json::array({file.mimeType})}}})},
  };
  base::Json chosen =
      co_await ui::MethodChannel("baltrune/file_selector").invokeMethod("saveFile", args);
  if (!chosen.is_string()) co_return;
  const fs::path target = chosen.get<std::string>();
  if (file.bytes)
    files::replaceFile(target.string(), *file.bytes);
  else
    copyTo(file.path, target);
  // Reached only once the copy is written, so the message does not name a file that failed to be
  // saved.
  co_await openMessage(file.subject, target.string());
}

base::Future<void> shareFilesOnDesktop(SharedFiles files) {
  base::Json chosen = co_await ui::MethodChannel("baltrune/file_selector")
                          .invokeMethod("openDirectory", base::Json{{"title", files.subject}});
  if (!chosen.is_string()) co_return;
  const fs::path folder = chosen.get<std::string>();
  std::string body;
  for (const std::string& path : files.paths) {
    const fs::path target = folder / fs::path(path).filename();
    // A throw here ends the loop and skips the message; copies already made stay in the folder.
    copyTo(path, target);
    if (!body.empty()) body += "\n";
    body += target.string();
  }
  co_await openMessage(files.subject, body);
}

}  // namespace app
