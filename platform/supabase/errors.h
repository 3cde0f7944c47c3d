// Exceptions of the backend client. Each keeps what the server said, so callers can branch on codes
// such as "PGRST204", "42P10" or "23505" and still show the server's own message.
#pragma once

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

#include "base/json.h"

namespace supabase {

// An error answer of the REST interface (PostgREST form: code, message, details, hint).
class PostgrestException : public std::runtime_error {
 public:
  PostgrestException(int status, std::string code, std::string message, std::string details,
                     std::string hint);
  int status() const { return status_; }
  const std::string& code() const { return code_; }
  const std::string& message() const { return message_; }
  const std::string& details() const { return details_; }
  const std::string& hint() const { return hint_; }

  // From an error answer's status and body (JSON or not).
  static PostgrestException fromResponse(int status, const std::string& reason,
                                         const std::string& body);

 private:
  int status_;
  std::string code_, message_, details_, hint_;
};

// Whether the error is the REST interface refusing a duplicate key ("23505").
bool isUniqueViolation(const std::exception_ptr& error);

// An error of the authentication API, or of a client-side auth rule (no session, empty token).
// what() is the server's message unchanged, since screens show it as it is.
class AuthException : public std::runtime_error {
 public:
  explicit AuthException(const std::string& message, std::optional<int> status = std::nullopt,
                         std::string code = "")
      : std::runtime_error(message), status_(status), code_(std::move(code)) {}
  std::optional<int> status() const { return status_; }
  const std::string& code() const { return code_; }  // e.g. "invalid_credentials"

  static AuthException fromResponse(int status, const std::string& body);

 private:
  std::optional<int> status_;
  std::string code_;
};

class StorageException : public std::runtime_error {
 public:
  StorageException(const std::string& message, int status, std::string error = "")
      : std::runtime_error(message), status_(status), error_(std::move(error)) {}
  int status() const { return status_; }
  const std::string& error() const { return error_; }

  static StorageException fromResponse(int status, const std::string& body);

 private:
  int status_;
  std::string error_;
};

// A server function answered with a status outside 2xx.
class FunctionException : public std::runtime_error {
 public:
  FunctionException(int status, base::Json details, std::string reason);
  int status() const { return status_; }
  const base::Json& details() const { return details_; }
  const std::string& reason() const { return reason_; }

 private:
  int status_;
  base::Json details_;
  std::string reason_;
};

}  // namespace supabase
