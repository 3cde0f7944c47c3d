// The print dialog as tests see it: it answers "printPdf" on the hub's platform side and keeps
// each job's name and the bytes of its file, read while the call is open, with the modes of the
// file and its folder. `cancel` answers as a dismissed dialog, `failure` fails every call with
// that message; while `hold` is set each call waits until `release` is completed.
#pragma once

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "base/future.h"
#include "base/json.h"
#include "engine/channels/message_hub.h"
#include "engine/channels/method_channel.h"
#include "plugins/printing/printing.h"

namespace plugins::testing {

struct PrintJob {
  std::string name;
  std::string path;
  std::vector<std::uint8_t> bytes;
  unsigned fileMode = 0, folderMode = 0;  // permission bits
};

class FakePrinter {
 public:
  explicit FakePrinter(ui::MessageHub& hub) : channel_(kPrintingChannel, &hub.platform()) {
    channel_.setMethodCallHandler([this](const ui::MethodCall& call) -> base::Future<base::Json> {
      PrintJob job;
      job.path = ui::requireArgument<std::string>(call, "path");
      job.name = ui::optionalArgument<std::string>(call, "jobName", "");
      std::ifstream in(job.path, std::ios::binary);
      job.bytes.assign(std::istreambuf_iterator<char>(in), {});
      job.fileMode = modeOf(job.path);
      job.folderMode = modeOf(job.path.substr(0, job.path.rfind('/')));
      jobs.push_back(std::move(job));
      if (hold) co_await release.future();
      if (failure) throw ui::PlatformException("failed", *failure);
      co_return base::Json{{"printed", !cancel}};
    });
  }
  FakePrinter(const FakePrinter&) = delete;
  FakePrinter& operator=(const FakePrinter&) = delete;

  std::vector<PrintJob> jobs;
  bool cancel = false;
  std::optional<std::string> failure;
  bool hold = false;
  base::Completer<void> release;

 private:
  static unsigned modeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
  ui::MethodChannel channel_;
};

}  // namespace plugins::testing
