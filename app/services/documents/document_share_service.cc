/*
 * Hands PDF bytes to desktop programs or to a save dialog. Mailing and previewing first write the
 * bytes into the private temporary folder, because the programs take a path, and then judge the
 * outcome by the exit code. Saving writes straight to the path that the dialog returns, and
 * sharing falls through to it when the composer fails. Sharing and saving return a failure as
 * text, whereas previewing throws.
 */
#include "app/services/documents/document_share_service.h"

#include <stdexcept>

#include "app/utils/unicode_text.h"
#include "base/debug_log.h"
#include "base/time.h"
#include "engine/channels/method_channel.h"
#include "platform/process/run_program.h"

namespace app {
namespace {

// Compares ASCII ranges directly, so the result does not depend on the locale and every byte of a
// multi-byte UTF-8 character is refused.
bool keptInFileName(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '.' || c == ' ';
}

// Ignores ASCII case, so "Chosen.PDF" matches. The length check keeps size() - 4 from wrapping
// around on short text.
bool endsWithPdf(const std::string& text) {
  if (text.size() < 4) return false;
  std::string tail = text.substr(text.size() - 4);
  for (char& c : tail) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return tail == ".pdf";
}

}  // namespace

DocumentShareService& DocumentShareService::instance() {
  static DocumentShareService* service = new DocumentShareService();
  return *service;
}

std::string DocumentShareService::safeFileName(std::string_view name) {
  std::string trimmed = trimText(name);
  if (trimmed.empty()) trimmed = "document";
  std::string out;
  for (std::size_t i = 0; i < trimmed.size();) {
    if (keptInFileName(trimmed[i])) {
      out += trimmed[i++];
      continue;
    }
    // One underscore stands for the whole run, so the two bytes of "é" in "Café" give "Caf_".
    out += '_';
    while (i < trimmed.size() && !keptInFileName(trimmed[i])) ++i;
  }
  // Runs once and heeds case: "INV-7.pdf.pdf" becomes "INV-7.pdf", and "INV-7.PDF" stays whole.
  if (out.size() >= 4 && out.compare(out.size() - 4, 4, ".pdf") == 0) out.resize(out.size() - 4);
  return out;
}

base::Future<std::optional<std::string>> DocumentShareService::sharePdf(
    files::Bytes bytes, std::string subject, std::optional<std::string> text,
    std::optional<std::string> fileName) {
  const std::string name = fileName.value_or(subject);
  // Set when the composer exits with an error or cannot be run. The fallback waits until after the
  // handlers, because co_await is not allowed inside a catch block.
  std::string composerFailure;
  try {
    const std::string path =
        files::PrivateTempDir::instance().createFile(safeFileName(name), ".pdf", bytes);
    std::vector<std::string> argv = {"xdg-email", "--subject", subject};
    if (text) argv.insert(argv.end(), {"--body", *text});
    argv.insert(argv.end(), {"--attach", path});
    try {
      const process::ProgramResult r = co_await process::runProgram(std::move(argv));
      if (r.exitCode == 0) co_return std::nullopt;
      composerFailure = "xdg-email failed: " + r.standardError;
    } catch (const std::exception& e) {
      composerFailure = e.what();
    }
  } catch (const std::exception& e) {
    // A temporary file that cannot be written ends the share here, without offering the save
    // dialog.
    co_return std::string(e.what());
  }
  base::debugConsole("DocumentShareService.sharePdf: " + composerFailure);
  std::optional<std::string> saved = co_await downloadPdf(std::move(bytes), name);
  // A dismissed share is not a failure.
  if (saved == kSaveCancelled) co_return std::nullopt;
  co_return saved;
}

base::Future<void> DocumentShareService::openWithSystemViewer(const files::Bytes& bytes,
                                                              const std::string& title) {
  const std::string stem =
      safeFileName(title) + "_" + std::to_string(base::DateTime::now().millisecondsSinceEpoch());
  const std::string path = files::PrivateTempDir::instance().createFile(stem, ".pdf", bytes);
  const process::ProgramResult r = co_await process::runProgram({"xdg-open", path});
  if (r.exitCode != 0) throw std::runtime_error("xdg-open failed: " + r.standardError);
}

base::Future<void> DocumentShareService::previewPdf(files::Bytes bytes, std::string title) {
  std::string firstFailure;
  try {
    // openWithSystemViewer keeps references across its suspension; they stay valid because bytes
    // and title are held by value in this coroutine's frame.
    co_await openWithSystemViewer(bytes, title);
    co_return;
  } catch (const std::exception& e) {
    firstFailure = e.what();
  }
  try {
    co_await openWithSystemViewer(bytes, title);
    co_return;
  } catch (const std::exception&) {
  }
  throw std::runtime_error("Could not open PDF preview: " + firstFailure);
}

base::Future<std::optional<std::string>> DocumentShareService::downloadPdf(files::Bytes bytes,
                                                                           std::string fileName) {
  try {
    const base::Json args = {
        {"title", "Save PDF"},
        {"suggestedName", safeFileName(fileName)},
        {"acceptedTypes",
         base::Json::array({{{"label", "PDF"}, {"extensions", base::Json::array({"pdf"})}}})},
    };
    const base::Json chosen =
        co_await ui::MethodChannel("baltrune/file_selector").invokeMethod("saveFile", args);
    // A null answer and a blank path both count as no choice. The type is tested first, so that a
    // string is read only from a string.
    if (!chosen.is_string() || trimText(chosen.get<std::string>()).empty()) {
      co_return std::string(kSaveCancelled);
    }
    std::string path = chosen.get<std::string>();
    if (!endsWithPdf(path)) path += ".pdf";
    files::replaceFile(path, bytes);
    co_return std::nullopt;
  } catch (const std::exception& e) {
    co_return std::string(e.what());
  }
}

}  // namespace app
