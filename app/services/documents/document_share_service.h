// Where finished PDF files leave the app: the mail composer, the desktop's PDF viewer and the
// save dialog. It never looks inside the files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/future.h"
#include "platform/files/private_temp.h"

namespace app {

inline constexpr char kSaveCancelled[] = "Save cancelled.";

class DocumentShareService {
 public:
  static DocumentShareService& instance();

  // Opens a new message with the PDF attached (the save dialog when no mail composer opens).
  // Nothing on success or when the user dismissed it; otherwise the failure's text. The file is
  // named after `fileName`, else after the subject.
  base::Future<std::optional<std::string>> sharePdf(files::Bytes bytes, std::string subject,
                                                    std::optional<std::string> text = {},
                                                    std::optional<std::string> fileName = {});
  // Opens the PDF in the desktop's viewer, trying twice; fails with std::runtime_error
  // "Could not open PDF preview: " + the first failure.
  base::Future<void> previewPdf(files::Bytes bytes, std::string title);
  // Saves the PDF where the user chooses; nothing when saved, kSaveCancelled when the user chose
  // no place, otherwise the failure's text.
  base::Future<std::optional<std::string>> downloadPdf(files::Bytes bytes, std::string fileName);

  // A name fit for a file: trimmed ("document" when blank), each run of characters other than
  // ASCII letters, digits, "_", "-", "." and space made one "_", a final ".pdf" dropped.
  static std::string safeFileName(std::string_view name);

 private:
  DocumentShareService() = default;
  base::Future<void> openWithSystemViewer(const files::Bytes& bytes, const std::string& title);
};

}  // namespace app
