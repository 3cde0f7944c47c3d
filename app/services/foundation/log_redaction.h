// Masks secrets in log text before it is stored or leaves the device: bearer tokens, values after
// key, token, password, secret or authorization names, JSON web tokens, e-mail addresses and card
// numbers.
#pragma once

#include <string>
#include <string_view>

namespace app {

std::string redactLogText(std::string_view text);

}  // namespace app
