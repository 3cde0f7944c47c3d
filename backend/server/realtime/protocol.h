#pragma once

// The channel protocol's messages as the pinned JavaScript client speaks it (serializer 2.0.0):
// text frames hold [join_ref, ref, topic, event, payload]; a broadcast may come as a binary frame.
// Also the filters of database-change bindings ("column=op.value").
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace backend::realtime {

struct PhxMessage {
  base::Json joinRef;  // string or null
  base::Json ref;      // string or null
  std::string topic;
  std::string event;
  base::Json payload;  // an object
};

// nullopt for anything but a five-element array with string topic and event, string-or-null
// refs and an object payload.
std::optional<PhxMessage> parseText(std::string_view text);
std::string encodeText(const base::Json& joinRef, const base::Json& ref, std::string_view topic,
                       std::string_view event, const base::Json& payload);
// The "postgres_changes" message of one receiver: `dataText` is the change written out once
// for all of them, the topic and the binding ids are the receiver's own.
std::string encodeChange(std::string_view topic, const base::Json& ids, std::string_view dataText);

// A broadcast the client pushes in a binary frame.
struct BinaryBroadcast {
  std::string joinRef, ref, topic, event;
  std::string metadata;  // JSON text or ""
  bool jsonPayload = true;
  std::string payload;  // JSON text when jsonPayload, else raw bytes
};
std::optional<BinaryBroadcast> parseBinary(std::string_view bytes);
// The binary broadcast the server sends (members whose payload was not JSON).
std::string encodeBinaryBroadcast(std::string_view topic, std::string_view event,
                                  std::string_view metadata, bool jsonPayload,
                                  std::string_view payload);

struct Filter {
  std::string column;
  std::string op;                   // eq, neq, lt, lte, gt, gte, in
  std::vector<std::string> values;  // one, or the list of "in"
};
// "user_id=eq.abc", "n=in.(1,2,3)", "name=in.(\"a,b\",c)"; nullopt when malformed.
std::optional<Filter> parseFilter(std::string_view text);
// Whether `record` (column -> JSON value) passes. A column the record lacks never passes.
bool matches(const Filter& filter, const base::Json& record);

}  // namespace backend::realtime
