/*
 * Asks the desktop's file selector for a CSV file over a method channel, reads the first chosen
 * path as raw bytes and words the selector's errors for display.
 */
#include "app/csv_import/csv_file_pick.h"

#include <fstream>
#include <iterator>

#include "engine/channels/method_channel.h"

namespace app {

base::Future<std::optional<PickedCsvFile>> pickCsvFile(std::vector<std::string> extensions) {
  base::Json args = {
      {"acceptedTypes", base::Json::array({{{"label", "CSV files"}, {"extensions", extensions}}})}};
  const base::Json paths =
      co_await ui::MethodChannel("baltrune/file_selector").invokeMethod("openFile", args);
  // An answer without a string path at its front counts as a cancel, not an error.
  if (!paths.is_array() || paths.empty() || !paths.front().is_string()) co_return std::nullopt;
  const std::string path = paths.front().get<std::string>();
  PickedCsvFile file;
  const auto slash = path.rfind('/');
  file.name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened still returns its name, with bytes left empty.
  if (in) file.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  co_return file;
}

std::string pickerFailureText(const std::exception_ptr& failure) {
  try {
    // The pointer must not be null. Handlers are tried in order, so PlatformException stands
    // before the general std::exception.
    std::rethrow_exception(failure);
  } catch (const ui::PlatformException& e) {
    return e.message().empty() ? e.code() : e.message();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace app
