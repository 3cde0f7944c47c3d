/*
 * Builds exceptions from error answers, whether their body is JSON, plain text or empty. Each
 * fromResponse tries to parse the body, takes the fields it knows through textOf, and falls back
 * to the raw body, then to the reason phrase or a sentence with the status. isUniqueViolation lets
 * callers branch on a stored code without catching the exception themselves.
 */
#include "platform/supabase/errors.h"

namespace supabase {
namespace {

std::string textOf(const base::Json& obj, const char* key) {
  // Missing and null fields give an empty text, and a number gives its digits, so {"code":400}
  // reads as "400".
  if (!obj.is_object()) return {};
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return {};
  return it->is_string() ? it->get<std::string>() : it->dump();
}

std::string describe(const std::string& code, const std::string& message,
                     const std::string& details, const std::string& hint) {
  return "PostgrestException(message: " + message + ", code: " + code + ", details: " + details +
         ", hint: " + hint + ")";
}

}  // namespace

// The base class is initialised first, so describe reads the strings before the members below move
// them away.
PostgrestException::PostgrestException(int status, std::string code, std::string message,
                                       std::string details, std::string hint)
    : std::runtime_error(describe(code, message, details, hint)),
      status_(status),
      code_(std::move(code)),
      message_(std::move(message)),
      details_(std::move(details)),
      hint_(std::move(hint)) {}

PostgrestException PostgrestException::fromResponse(int status, const std::string& reason,
                                                    const std::string& body) {
  auto json = base::json::tryParse(body);
  // JSON with neither field is kept whole as the message, with the status number as its code.
  if (json && json->is_object() && (json->contains("message") || json->contains("code"))) {
    return PostgrestException(status, textOf(*json, "code"), textOf(*json, "message"),
                              textOf(*json, "details"), textOf(*json, "hint"));
  }
  return PostgrestException(status, std::to_string(status), body.empty() ? reason : body, "", "");
}

AuthException AuthException::fromResponse(int status, const std::string& body) {
  auto json = base::json::tryParse(body);
  std::string message, code;
  if (json && json->is_object()) {
    // The first non-empty field wins: {"error":"invalid_grant","error_description":"Bad login"}
    // gives the message "Bad login" and, from error, the code "invalid_grant".
    for (const char* key : {"msg", "message", "error_description", "error"}) {
      message = textOf(*json, key);
      if (!message.empty()) break;
    }
    code = textOf(*json, "error_code");
    if (code.empty()) code = textOf(*json, "code");
    if (code.empty()) code = textOf(*json, "error");
  }
  if (message.empty())
    message = body.empty() ? "Auth request failed with HTTP " + std::to_string(status) : body;
  return AuthException(message, status, code);
}

StorageException StorageException::fromResponse(int status, const std::string& body) {
  auto json = base::json::tryParse(body);
  std::string message, error;
  if (json && json->is_object()) {
    message = textOf(*json, "message");
    error = textOf(*json, "error");
  }
  if (message.empty())
    message = body.empty() ? "Storage request failed with HTTP " + std::to_string(status) : body;
  return StorageException(message, status, error);
}

FunctionException::FunctionException(int status, base::Json details, std::string reason)
    : std::runtime_error("FunctionException(status: " + std::to_string(status) + ", details: " +
                         (details.is_string() ? details.get<std::string>() : details.dump()) +
                         ", reasonPhrase: " + reason + ")"),
      status_(status),
      details_(std::move(details)),
      reason_(std::move(reason)) {}

bool isUniqueViolation(const std::exception_ptr& error) {
  try {
    // Rethrowing is how the type behind an exception_ptr is found; error must not be null.
    std::rethrow_exception(error);
  } catch (const PostgrestException& e) {
    return e.code() == "23505";
  } catch (...) {
    return false;
  }
}

}  // namespace supabase
