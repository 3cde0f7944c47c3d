// Sharing files on the desktop, which has no share sheet: the save dialog (or, for several files,
// the folder dialog) asks where copies go, then the mail composer opens a new message with the
// subject, so that the copies can be attached to it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/future.h"
#include "platform/files/private_temp.h"

namespace app {

// A file on disk (path), or one held in memory (bytes, called name); nothing is written for an
// in-memory file until the user picks where it goes.
struct SharedFile {
  std::string path;
  std::string mimeType;
  std::string subject;
  std::optional<files::Bytes> bytes;
  std::string name;

  static SharedFile inMemory(files::Bytes bytes, std::string name, std::string mimeType,
                             std::string subject) {
    return {.mimeType = std::move(mimeType),
            .subject = std::move(subject),
            .bytes = std::move(bytes),
            .name = std::move(name)};
  }
  // The file's own name: the in-memory name, else the last part of the path.
  std::string fileName() const;
  // The bytes, read from disk for a file on disk; throws when it cannot be read.
  files::Bytes contents() const;
};

// Hands a file to whatever shares it; fails when it could not be shared.
using ShareFile = std::function<base::Future<void>(SharedFile)>;

// Completes at once when the save dialog is cancelled; fails when the copy cannot be written or
// the mail composer does not open.
base::Future<void> shareFileOnDesktop(SharedFile file);

// Several files at once: the folder dialog asks where copies of them all go, then one new message
// names them.
struct SharedFiles {
  std::vector<std::string> paths;
  std::string mimeType;
  std::string subject;
};
using ShareFiles = std::function<base::Future<void>(SharedFiles)>;

// Completes at once when no folder is chosen; fails when a copy cannot be written (nothing more is
// copied) or the mail composer does not open.
base::Future<void> shareFilesOnDesktop(SharedFiles files);

}  // namespace app
