// The app's side of printing (no GTK): a finished PDF handed to the system print dialog.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/future.h"

namespace plugins {

inline constexpr char kPrintingChannel[] = "baltrune/printing";
// The job's name when the caller gives none.
inline constexpr char kDefaultPrintJobName[] = "Document";

// Opens the print dialog for the PDF bytes and completes when it closes: true when the job was
// sent, false when the dialog was cancelled. The bytes wait in a file of the process's private
// temporary folder (mode 0600) while the dialog is open and are removed when it closes, also when
// printing fails; failures of the dialog or the printer reach the caller.
base::Future<bool> printPdf(std::vector<std::uint8_t> bytes,
                            std::string jobName = kDefaultPrintJobName);

}  // namespace plugins
