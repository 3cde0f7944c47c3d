// The envelope of method calls and their answers on a channel, as JSON text.
#pragma once

#include <optional>
#include <string>

#include "base/json.h"

namespace ui {

struct MethodCall {
  std::string method;
  base::Json arguments;  // null when the caller gave none
};

struct MethodError {
  std::string code;
  std::string message;
  base::Json details;
};

namespace codec {

std::string encodeCall(const MethodCall& call);
std::optional<MethodCall> decodeCall(const std::string& text);

std::string encodeSuccess(const base::Json& result);
std::string encodeError(const MethodError& error);
// Success gives the result; an error answer, or text that is no answer at all, gives the error.
struct Answer {
  base::Json result;
  std::optional<MethodError> error;
};
Answer decodeAnswer(const std::string& text);

}  // namespace codec
}  // namespace ui
