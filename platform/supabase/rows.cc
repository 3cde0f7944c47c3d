/*
 * Turns an answer body into one simdjson document held by a shared page, and hands out small views
 * that point into it. A parse goes through parsePage, which yields the page and its root element;
 * parseRows then gives each array item a view and a share of the page, while parseValue wraps the
 * root alone. Lookups and typed reads work on those views in place, and only toJson and the string
 * reads copy data out. A JsonView or MemberTable holds no share of the page, so a Row from it has
 * to outlive them.
 */
#include "platform/supabase/rows.h"

#include <simdjson.h>

#include <cstring>
#include <type_traits>

#include "platform/supabase/errors.h"

namespace supabase {

// A parsed answer: the document its views point into.
class RowPage {
 public:
  // Elements refer to this document by its address, so a page is built on the heap and shared, not
  // moved, once it has been parsed.
  simdjson::dom::document document;
};

// Bridges the opaque bytes in JsonView and simdjson's element, which keeps simdjson out of the
// header. The bytes are copied with memcpy, which is valid only because the element fits the
// buffer and is trivially copyable; the assertions stop the build if a library update changes
// either.
struct ViewAccess {
  static_assert(sizeof(simdjson::dom::element) <= sizeof(JsonView::element_));
  static_assert(std::is_trivially_copyable_v<simdjson::dom::element>);

  static simdjson::dom::element element(const JsonView& v) {
    simdjson::dom::element e;
    std::memcpy(static_cast<void*>(&e), v.element_, sizeof e);
    return e;
  }

  // Records the kind next to the handle, so later kind checks need not touch the document.
  static JsonView view(simdjson::dom::element e) {
    JsonView v;
    std::memcpy(v.element_, static_cast<const void*>(&e), sizeof e);
    using T = simdjson::dom::element_type;
    switch (e.type()) {
      case T::ARRAY:
        v.kind_ = JsonView::Kind::kArray;
        break;
      case T::OBJECT:
        v.kind_ = JsonView::Kind::kObject;
        break;
      case T::INT64:
        v.kind_ = JsonView::Kind::kInteger;
        break;
      case T::UINT64:
        v.kind_ = JsonView::Kind::kUnsigned;
        break;
      case T::DOUBLE:
        v.kind_ = JsonView::Kind::kReal;
        break;
      case T::STRING:
        v.kind_ = JsonView::Kind::kString;
        break;
      case T::BOOL:
        v.kind_ = JsonView::Kind::kBool;
        break;
      case T::NULL_VALUE:
        v.kind_ = JsonView::Kind::kNull;
        break;
    }
    return v;
  }
};

namespace {

simdjson::dom::element el(const JsonView& v) {
  return ViewAccess::element(v);
}

// Copies a value recursively into a tree that no longer depends on the page. Assigning by key lets
// a repeated key keep its last value: {"a":1,"a":2} becomes {"a":2}, which agrees with
// JsonView::find.
base::Json treeOf(simdjson::dom::element e) {
  using T = simdjson::dom::element_type;
  switch (e.type()) {
    case T::ARRAY: {
      base::Json out = base::Json::array();
      for (simdjson::dom::element item : simdjson::dom::array(e)) out.push_back(treeOf(item));
      return out;
    }
    case T::OBJECT: {
      base::Json out = base::Json::object();
      for (auto [key, value] : simdjson::dom::object(e)) out[std::string(key)] = treeOf(value);
      return out;
    }
    case T::INT64:
      return std::int64_t(e);
    case T::UINT64:
      return std::uint64_t(e);
    case T::DOUBLE:
      return double(e);
    case T::STRING:
      return std::string(std::string_view(e));
    case T::BOOL:
      return bool(e);
    case T::NULL_VALUE:
      break;
  }
  return nullptr;
}

[[noreturn]] void notJson(int status, std::string_view body, const std::string& why) {
  throw PostgrestException(status, "", "The answer is not JSON: " + why,
                           std::string(body.substr(0, 200)), "");
}

simdjson::dom::parser& parser() {
  // One per thread: the document keeps the parsed values, the parser only its working space.
  thread_local simdjson::dom::parser p;
  return p;
}

// Fills *root with an element of the returned page, so the caller has to keep the page for as long
// as it uses the root. Both failures, too large and not JSON, leave as PostgrestException with the
// given status.
std::shared_ptr<RowPage> parsePage(std::string_view body, int status,
                                   simdjson::dom::element* root) {
  auto page = std::make_shared<RowPage>();
  // Checked before parsing, so an oversized body costs no parsing memory. A body of exactly the
  // limit, 33554432 bytes, still passes.
  if (body.size() > kMaxAnswerBytes)
    throw PostgrestException(status, "", "The answer is too large",
                             std::to_string(body.size()) + " bytes, at most " +
                                 std::to_string(kMaxAnswerBytes) + " are read",
                             "");
  auto error = parser().parse_into_document(page->document, body.data(), body.size()).get(*root);
  if (error == simdjson::NUMBER_ERROR) {
    // An integer beyond 64 bits: read as the tree reader reads it (a real), then parsed again.
    auto tree = base::json::tryParse(body);
    // Malformed numbers can raise the same error; when the tree reader refuses the text as well,
    // the first parser's message is reported.
    if (!tree) notJson(status, body, simdjson::error_message(error));
    // For example 18446744073709551616, one above the unsigned range, is written back as
    // 1.8446744073709552e+19 and then parses as a real. The document keeps its own copy of the
    // values, so this text may go when the function returns.
    const std::string again = tree->dump();
    error = parser().parse_into_document(page->document, again.data(), again.size()).get(*root);
  }
  if (error) notJson(status, body, simdjson::error_message(error));
  return page;
}

}  // namespace

bool JsonView::boolean() const {
  return bool(el(*this));
}
std::int64_t JsonView::integer() const {
  return std::int64_t(el(*this));
}
std::uint64_t JsonView::unsignedInteger() const {
  return std::uint64_t(el(*this));
}
double JsonView::real() const {
  return double(el(*this));
}
// The characters stay in the page's document; copy them if they must outlive it.
std::string_view JsonView::string() const {
  return std::string_view(el(*this));
}
// Integers beyond 2^53 may be rounded: 9007199254740993 reads as 9007199254740992. Kinds that are
// not numbers give 0.
double JsonView::number() const {
  switch (kind_) {
    case Kind::kInteger:
      return static_cast<double>(integer());
    case Kind::kUnsigned:
      return static_cast<double>(unsignedInteger());
    case Kind::kReal:
      return real();
    default:
      return 0;
  }
}

std::optional<JsonView> JsonView::find(std::string_view key) const {
  if (kind_ != Kind::kObject) return std::nullopt;
  // A key given twice reads as its last value, as the tree reader keeps it.
  std::optional<JsonView> found;
  for (auto [k, value] : simdjson::dom::object(el(*this)))
    if (k == key) found = ViewAccess::view(value);
  return found;
}

std::size_t JsonView::size() const {
  if (kind_ == Kind::kArray) return simdjson::dom::array(el(*this)).size();
  if (kind_ == Kind::kObject) return simdjson::dom::object(el(*this)).size();
  return 0;
}

void JsonView::forEachElement(const std::function<void(JsonView)>& f) const {
  if (kind_ != Kind::kArray) return;
  for (simdjson::dom::element item : simdjson::dom::array(el(*this))) f(ViewAccess::view(item));
}

void JsonView::forEachMember(const std::function<void(std::string_view, JsonView)>& f) const {
  if (kind_ != Kind::kObject) return;
  for (auto [key, value] : simdjson::dom::object(el(*this))) f(key, ViewAccess::view(value));
}

base::Json JsonView::toJson() const {
  // A default-made view is null with no document behind it, so it has to be answered before its
  // element is touched.
  if (kind_ == Kind::kNull) return nullptr;
  return treeOf(el(*this));
}

const char* JsonView::typeName() const {
  switch (kind_) {
    case Kind::kNull:
      return "null";
    case Kind::kBool:
      return "boolean";
    case Kind::kInteger:
    case Kind::kUnsigned:
    case Kind::kReal:
      return "number";
    case Kind::kString:
      return "string";
    case Kind::kArray:
      return "array";
    case Kind::kObject:
      return "object";
  }
  return "null";
}

namespace {

[[noreturn]] void wrongMemberType(std::string_view key) {
  throw base::JsonTypeError("field \"" + std::string(key) + "\" has the wrong type");
}

// Absent and JSON null count as the same, which is why the typed reads return nullopt for both.
bool present(const std::optional<JsonView>& v) { return v && !v->isNull(); }

}  // namespace

template <>
std::optional<bool> typedValue<bool>(const std::optional<JsonView>& v, std::string_view key) {
  if (!present(v)) return std::nullopt;
  if (!v->isBool()) wrongMemberType(key);
  return v->boolean();
}

template <>
std::optional<std::int64_t> typedValue<std::int64_t>(const std::optional<JsonView>& v,
                                                     std::string_view key) {
  if (!present(v)) return std::nullopt;
  // kUnsigned is refused too, since it holds only values above the signed range, such as
  // 9223372036854775808. A real is refused even when whole, such as 3.0.
  if (v->kind() != JsonView::Kind::kInteger) wrongMemberType(key);
  return v->integer();
}

template <>
std::optional<int> typedValue<int>(const std::optional<JsonView>& v, std::string_view key) {
  const auto i = typedValue<std::int64_t>(v, key);
  if (!i) return std::nullopt;
  // The 64-bit read has already settled absence and kind; this narrows the range, so 2147483648
  // passes there and throws here.
  if (*i < INT32_MIN || *i > INT32_MAX) wrongMemberType(key);
  return static_cast<int>(*i);
}

template <>
std::optional<double> typedValue<double>(const std::optional<JsonView>& v, std::string_view key) {
  if (!present(v)) return std::nullopt;
  if (!v->isNumber()) wrongMemberType(key);
  return v->number();
}

template <>
std::optional<std::string> typedValue<std::string>(const std::optional<JsonView>& v,
                                                   std::string_view key) {
  if (!present(v)) return std::nullopt;
  if (!v->isString()) wrongMemberType(key);
  return std::string(v->string());
}

// Each optionalMember pairs find with the typed read of the same type. A value that is not an
// object finds nothing and so gives nullopt, not an error.
template <>
std::optional<bool> optionalMember<bool>(const JsonView& object, std::string_view key) {
  return typedValue<bool>(object.find(key), key);
}
template <>
std::optional<std::int64_t> optionalMember<std::int64_t>(const JsonView& object,
                                                         std::string_view key) {
  return typedValue<std::int64_t>(object.find(key), key);
}
template <>
std::optional<int> optionalMember<int>(const JsonView& object, std::string_view key) {
  return typedValue<int>(object.find(key), key);
}
template <>
std::optional<double> optionalMember<double>(const JsonView& object, std::string_view key) {
  return typedValue<double>(object.find(key), key);
}
template <>
std::optional<std::string> optionalMember<std::string>(const JsonView& object,
                                                       std::string_view key) {
  return typedValue<std::string>(object.find(key), key);
}

// Anything but an object leaves the table empty, so every lookup gives nullopt. The keys are views
// into the page, not copies.
MemberTable::MemberTable(const JsonView& object) {
  if (!object.isObject()) return;
  const simdjson::dom::object members(el(object));
  members_.reserve(members.size());
  for (auto [key, value] : members) members_.emplace_back(key, ViewAccess::view(value));
}

std::optional<JsonView> MemberTable::find(std::string_view key) const {
  // From the end, so that the last of a key given twice is found first.
  for (auto it = members_.rbegin(); it != members_.rend(); ++it)
    if (it->first.size() == key.size() && it->first == key) return it->second;
  return std::nullopt;
}

Row Row::fromJson(const base::Json& object) {
  // Invalid UTF-8 in the tree is replaced here, because dump would otherwise throw on it. The text
  // then takes the normal parse path, including its size limit.
  return parseValue(object.dump(-1, ' ', false, base::Json::error_handler_t::replace));
}

// Rows of different pages can sit side by side because each carries its own page share. Don't read
// `more` afterwards: its moved-from rows may remain in place without their share.
void Rows::append(Rows&& more) {
  if (rows_.empty()) {
    rows_ = std::move(more.rows_);
    return;
  }
  rows_.insert(rows_.end(), std::make_move_iterator(more.rows_.begin()),
               std::make_move_iterator(more.rows_.end()));
}

base::Json Rows::toJson() const {
  base::Json out = base::Json::array();
  auto& array = out.get_ref<base::Json::array_t&>();
  array.reserve(rows_.size());
  for (const Row& r : rows_) array.push_back(r.toJson());
  return out;
}

Rows parseRows(std::string_view body, int status) {
  simdjson::dom::element root;
  std::shared_ptr<const RowPage> page = parsePage(body, status, &root);
  if (root.type() != simdjson::dom::element_type::ARRAY)
    throw PostgrestException(status, "", "The answer is not a list of rows",
                             std::string(body.substr(0, 200)), "");
  const simdjson::dom::array array(root);
  std::vector<Row> rows;
  rows.reserve(array.size());
  // Every row shares the one page, so keeping a single row keeps the whole answer in memory. Items
  // need not be objects: [1,2] gives two rows in which no column is found.
  for (simdjson::dom::element item : array) rows.emplace_back(page, ViewAccess::view(item));
  return Rows(std::move(rows));
}

Row parseValue(std::string_view body, int status) {
  simdjson::dom::element root;
  std::shared_ptr<const RowPage> page = parsePage(body, status, &root);
  // The root points into the document rather than at the shared pointer, so moving the pointer
  // leaves the view valid.
  return Row(std::move(page), ViewAccess::view(root));
}

}  // namespace supabase
