// Sharing a file on the desktop, which has no share sheet: the save dialog asks where a copy of
// the file goes, then the mail composer opens a new message with the subject, so that the copy can
// be attached to it.
#pragma once

#include <functional>
#include <string>

#include "base/future.h"

namespace app {

struct SharedFile {
  std::string path;
  std::string mimeType;
  std::string subject;
};

// Hands a file to whatever shares it; fails when it could not be shared.
using ShareFile = std::function<base::Future<void>(SharedFile)>;

// Completes at once when the save dialog is cancelled; fails when the copy cannot be written or
// the mail composer does not open.
base::Future<void> shareFileOnDesktop(SharedFile file);

}  // namespace app
