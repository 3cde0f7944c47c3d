// A well-formed XML document read into memory for looking elements up by name. No external
// entity, document type or network fetch is ever followed.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

class XmlElement {
 public:
  // The element's name as written, prefix included.
  std::string name() const;
  // The first direct child element of exactly that name.
  std::optional<XmlElement> firstChild(std::string_view name) const;
  // Every direct child element of exactly that name, in document order.
  std::vector<XmlElement> children(std::string_view name) const;
  // All text and character data beneath the element, joined in document order.
  std::string text() const;
  // The attribute of exactly that name.
  std::optional<std::string> attribute(std::string_view name) const;

 private:
  friend class XmlDocument;
  XmlElement(std::shared_ptr<void> document, void* node)
      : document_(std::move(document)), node_(node) {}
  std::shared_ptr<void> document_;  // keeps the tree alive
  void* node_;
};

class XmlDocument {
 public:
  // None when the text is not a well-formed document.
  static std::optional<XmlDocument> parse(std::string_view text);

  XmlElement root() const;
  // Every element of exactly that name at any depth, the root included, in document order.
  std::vector<XmlElement> elementsNamed(std::string_view name) const;

 private:
  explicit XmlDocument(std::shared_ptr<void> document) : document_(std::move(document)) {}
  std::shared_ptr<void> document_;
};

}  // namespace app
