// The folder, album and file names under which every store files a job's photos, and the highest
// photo number already used. Pure text functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/time.h"

namespace app {

struct JobPhotoPath {
  static constexpr std::string_view kRoot = "Baltrune";
  static constexpr std::string_view kUnknownClient = "Unknown Client";
  static constexpr std::string_view kFallbackWord = "photo";
  static constexpr std::string_view kDefaultExtension = "jpg";
  static constexpr std::size_t kMaxClientFolderChars = 80;
  static constexpr std::size_t kMaxFileSegmentChars = 48;
  static constexpr int kMaxSequence = 9999;

  // Characters that folder names cannot hold become blanks; blank or only dots gives
  // "Unknown Client".
  static std::string sanitizeFolderName(std::string_view name);
  // Only ASCII letters, digits, "_", "-" stay; blanks become "_"; blank gives "photo".
  static std::string sanitizeFileSegment(std::string_view word);
  // "yyyy-MM-dd".
  static std::string dateFolder(const base::DateTime& date);
  static std::string jobFolderName(std::string_view first, std::string_view second,
                                   const base::DateTime& date);
  // "Baltrune", the client folder, the job folder.
  static std::vector<std::string> segments(std::string_view client, std::string_view first,
                                           std::string_view second, const base::DateTime& date);
  static std::string folderPath(std::string_view client, std::string_view first,
                                std::string_view second, const base::DateTime& date);
  // "Baltrune - <client> - <job folder>".
  static std::string albumName(std::string_view client, std::string_view first,
                               std::string_view second, const base::DateTime& date);
  static std::string fileNamePrefix(std::string_view jobTitle,
                                    const std::optional<std::string>& taskTitle);
  // <prefix>_<number of at least two digits>.<extension>, the number kept within 1..9999.
  static std::string fileName(std::string_view extension, std::string_view jobTitle,
                              long long sequence, const std::optional<std::string>& taskTitle);
  // The largest number of a name <prefix>_<2 to 4 digits>.<extension> (case ignored), else 0.
  static int highestSequence(const std::vector<std::string>& names, std::string_view prefix);
  // One name of highestSequence's; 0 when it does not match.
  static int sequenceOf(std::string_view name, std::string_view lowerPrefix);
};

}  // namespace app
