// A captured signature as the signature dialog hands it over.
#pragma once

#include <optional>
#include <string>

namespace app {

struct SignatureResult {
  std::string signerName;  // trimmed, never empty
  // "data:image/png;base64,…"; absent when nothing was drawn or no image was made.
  std::optional<std::string> signatureDataUrl;

  bool operator==(const SignatureResult&) const = default;
};

}  // namespace app
