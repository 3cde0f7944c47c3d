// What the app can learn about its package and the machine it runs on.
#pragma once

#include <optional>
#include <string>

namespace device {

struct PackageInfo {
  std::string version;      // "0.1.0"
  std::string buildNumber;  // "1"
  std::string packageName;  // the package identifier
};
PackageInfo packageInfo();

// Fields of the operating-system release file; empty when the file leaves one out.
struct OsRelease {
  std::string prettyName;  // PRETTY_NAME
  std::string name;        // NAME
  std::string version;     // VERSION
};
// Reads /etc/os-release, else /usr/lib/os-release; throws std::runtime_error when neither reads.
OsRelease readOsRelease();
OsRelease parseOsRelease(const std::string& text);
// The kernel's name, release and version, as the runtime reports it.
std::string operatingSystemVersion();

// The user's documents folder (XDG), or none when it cannot be found.
std::optional<std::string> documentsDirectory();
// Points documentsDirectory() elsewhere (tests); nullopt restores the XDG lookup.
void setDocumentsDirectoryOverride(std::optional<std::string> dir);

}  // namespace device
