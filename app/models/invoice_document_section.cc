/*
 * Reads titled text blocks from stored JSON and writes them back. The list reader accepts either a
 * decoded list or the same list encoded as JSON text.
 */
#include "app/models/invoice_document_section.h"

#include "app/utils/unicode_text.h"

namespace app {

InvoiceDocumentSection InvoiceDocumentSection::fromJson(const base::Json& map) {
  return {trimText(base::json::optional<std::string>(map, "title").value_or("")),
          trimText(base::json::optional<std::string>(map, "body").value_or(""))};
}

std::vector<InvoiceDocumentSection> InvoiceDocumentSection::listFromJson(const base::Json& value) {
  std::vector<InvoiceDocumentSection> sections;
  const base::Json* list = &value;
  // Owns the parsed tree that list points into, so it has to live until the loop ends.
  base::Json decoded;
  if (value.is_string()) {
    const std::string text = trimText(value.get_ref<const std::string&>());
    if (text.empty()) return sections;
    auto parsed = base::json::tryParse(text);
    if (!parsed) return sections;
    decoded = std::move(*parsed);
    list = &decoded;
  }
  if (!list->is_array()) return sections;
  for (const auto& element : *list) {
    if (!element.is_object()) continue;
    // A map whose title or body is of another kind throws here, ending the whole read instead of
    // skipping one element.
    auto section = fromJson(element);
    if (section.isNotEmpty()) sections.push_back(std::move(section));
  }
  return sections;
}

base::Json InvoiceDocumentSection::toJson() const { return {{"title", title}, {"body", body}}; }

bool InvoiceDocumentSection::isEmpty() const {
  return trimText(title).empty() && trimText(body).empty();
}

}  // namespace app
