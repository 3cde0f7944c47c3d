// A map pin read from what the user pastes into a place's pin field: coordinates in one of several
// notations, or a link shared from a maps application. Short share links hide the coordinates
// behind redirects; those are followed with plain requests and, failing that, by the backend.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "base/future.h"

namespace app {

// One request while following a short link: its "location" header, or the page it gave.
struct PinHop {
  std::optional<std::string> location;
  std::string body;  // empty when a location came; at most 80,000 characters
};

struct PinDrop {
  double latitude = 0;
  double longitude = 0;

  // Both coordinates with exactly five decimals, joined by ", ".
  std::string coordinateText() const;

  // The pin written in the text (coordinates, or a map link that carries them, also inside a
  // sentence); none otherwise. No network.
  static std::optional<PinDrop> parse(const std::string& text);
  // Whether the text looks like a map link.
  static bool looksLikeShare(const std::string& text);
  // Whether parse finds nothing and the text's link is a short map link whose target must be
  // fetched.
  static bool needsResolve(const std::string& text);
  // parse, then for a short map link its redirects, then the backend's "resolve-pin-drop";
  // never fails: every failure gives none.
  static base::Future<std::optional<PinDrop>> resolve(std::string text);

  using Hop = std::function<base::Future<PinHop>(const std::string& link)>;
  // Follows at most six redirects from `link`, asking `hop` for each followable one.
  static base::Future<std::optional<PinDrop>> followRedirects(std::string link, Hop hop);

  // Where requests for a map host really go ("maps.app.goo.gl" -> "http://127.0.0.1:8123"); the
  // public host itself when absent. A setting, so that tests can stand in for the map services.
  static std::map<std::string, std::string>& hostAddresses();
};

}  // namespace app
