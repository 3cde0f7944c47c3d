/*
 * Turns method calls and their answers into JSON text and back. A call is an object with "method"
 * and "args"; an answer is an object with either "ok" or "error". Unreadable input does not throw
 * out of the decoders' own checks: decodeCall gives nullopt, and decodeAnswer gives an error
 * answer.
 */
#include "engine/channels/method_codec.h"

namespace ui::codec {

std::string encodeCall(const MethodCall& call) {
  return base::Json{{"method", call.method}, {"args", call.arguments}}.dump();
}

std::optional<MethodCall> decodeCall(const std::string& text) {
  auto json = base::json::tryParse(text);
  if (!json || !json->is_object()) return std::nullopt;
  auto method = base::json::field<std::string>(*json, "method");
  if (!method.ok()) return std::nullopt;
  auto args = json->find("args");
  // Only the method is required; a call without "args" decodes with null arguments.
  return MethodCall{*method.value, args == json->end() ? base::Json() : *args};
}

std::string encodeSuccess(const base::Json& result) {
  return base::Json{{"ok", result}}.dump();
}

std::string encodeError(const MethodError& error) {
  return base::Json{
      {"error", {{"code", error.code}, {"message", error.message}, {"details", error.details}}}}
      .dump();
}

Answer decodeAnswer(const std::string& text) {
  auto json = base::json::tryParse(text);
  if (json && json->is_object()) {
    // Presence decides, not the value, so {"ok": null} is a success whose result is null.
    if (auto ok = json->find("ok"); ok != json->end()) return {*ok, std::nullopt};
    if (auto err = json->find("error"); err != json->end() && err->is_object()) {
      MethodError e;
      // An error object with an unreadable code or message still counts as an error, with these
      // defaults filled in.
      e.code = base::json::field<std::string>(*err, "code").valueOr("error");
      e.message = base::json::field<std::string>(*err, "message").valueOr("");
      if (auto d = err->find("details"); d != err->end()) e.details = *d;
      return {nullptr, std::move(e)};
    }
  }
  // Reached for text that does not parse, for a non-object, and for an object with neither "ok"
  // nor an "error" object.
  return {nullptr, MethodError{"bad_answer", "the answer could not be decoded", nullptr}};
}

}  // namespace ui::codec
