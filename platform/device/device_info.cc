/*
 * Answers questions about the package and the machine from build-time macros, the os-release file,
 * uname and GLib's user directories. The documents folder can be overridden for the whole process,
 * and that override is looked at before GLib is asked.
 */
#include "platform/device/device_info.h"

#include <sys/utsname.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include <glib.h>

namespace device {
namespace {

// Returns a reference, so the setter and documentsDirectory() work on the same function-local
// value.
std::optional<std::string>& documentsOverride() {
  static std::optional<std::string> dir;
  return dir;
}

std::string unquote(std::string v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    std::string out;
    for (std::size_t i = 1; i + 1 < v.size(); ++i) {
      // A backslash yields the character after it, so \"x\" becomes "x". One right before the
      // closing quote has nothing to escape and stays.
      if (v[i] == '\\' && i + 2 < v.size()) ++i;
      out.push_back(v[i]);
    }
    return out;
  }
  return v;
}

}  // namespace

PackageInfo packageInfo() {
  return PackageInfo{BALTRUNE_PACKAGE_VERSION, BALTRUNE_BUILD_NUMBER, BALTRUNE_PACKAGE_NAME};
}

OsRelease parseOsRelease(const std::string& text) {
  OsRelease out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // Splits at the first '=', so later ones stay in the value. A repeated key keeps its last
    // value.
    auto eq = line.find('=');
    if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    std::string value = unquote(line.substr(eq + 1));
    if (key == "PRETTY_NAME") out.prettyName = value;
    if (key == "NAME") out.name = value;
    if (key == "VERSION") out.version = value;
  }
  return out;
}

OsRelease readOsRelease() {
  // The first file that opens is used alone; the two are never merged.
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    std::ifstream in(path);
    if (!in) continue;
    std::stringstream buf;
    buf << in.rdbuf();
    return parseOsRelease(buf.str());
  }
  throw std::runtime_error("no os-release file");
}

std::string operatingSystemVersion() {
  struct utsname u {};
  if (uname(&u) != 0) return "Linux";
  return std::string(u.sysname) + " " + u.release + " " + u.version;
}

std::optional<std::string> documentsDirectory() {
  if (documentsOverride()) return documentsOverride();
  if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS); dir && *dir)
    return std::string(dir);
  if (const char* home = g_get_home_dir(); home && *home) return std::string(home);
  return std::nullopt;
}

void setDocumentsDirectoryOverride(std::optional<std::string> dir) {
  documentsOverride() = std::move(dir);
}

}  // namespace device
