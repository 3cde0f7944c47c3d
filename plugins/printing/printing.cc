/*
 * Writes the PDF to a temporary file, sends its path over the printing channel and waits for the
 * answer.
 */
#include "plugins/printing/printing.h"

#include <unistd.h>

#include "engine/channels/method_channel.h"
#include "platform/files/private_temp.h"

namespace plugins {

base::Future<bool> printPdf(std::vector<std::uint8_t> bytes, std::string jobName) {
  const std::string path = files::PrivateTempDir::instance().createFile("print", ".pdf", bytes);
  bytes.clear();
  base::Json answer;
  try {
    answer = co_await ui::MethodChannel(kPrintingChannel)
                 .invokeMethod("printPdf", {{"path", path}, {"jobName", jobName}});
  } catch (...) {
    ::unlink(path.c_str());
    throw;
  }
  ::unlink(path.c_str());
  // An answer that is no object, or has no printed entry, counts as not printed.
  co_return answer.is_object() && answer.value("printed", false);
}

}  // namespace plugins
