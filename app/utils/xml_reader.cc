/*
 * Parses XML text into a libxml2 tree and looks elements up in it by name. The document and each
 * element taken from it share ownership of the tree, so an element remains usable after the
 * document object is gone. Lookups walk the nodes and compare names exactly, and the strings
 * handed out are copies.
 */
#include "app/utils/xml_reader.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <climits>

namespace app {

namespace {

xmlNode* nodeOf(void* node) { return static_cast<xmlNode*>(node); }

// Names are compared with the prefix as written, not by namespace address, so two prefixes bound
// to the same namespace count as different names.
std::string qualifiedName(const xmlNode* node) {
  std::string name;
  if (node->ns && node->ns->prefix) {
    name = reinterpret_cast<const char*>(node->ns->prefix);
    name += ':';
  }
  name += reinterpret_cast<const char*>(node->name);
  return name;
}

// Takes over a string that libxml2 allocated: copies it, then releases it with xmlFree. Null
// becomes empty text.
std::string taken(xmlChar* text) {
  if (!text) return {};
  std::string out(reinterpret_cast<const char*>(text));
  xmlFree(text);
  return out;
}

}  // namespace

std::string XmlElement::name() const { return qualifiedName(nodeOf(node_)); }

std::optional<XmlElement> XmlElement::firstChild(std::string_view name) const {
  // The child list also holds text and comments, hence the test of the node type.
  for (xmlNode* child = nodeOf(node_)->children; child; child = child->next)
    if (child->type == XML_ELEMENT_NODE && qualifiedName(child) == name)
      return XmlElement(document_, child);
  return std::nullopt;
}

std::vector<XmlElement> XmlElement::children(std::string_view name) const {
  std::vector<XmlElement> out;
  for (xmlNode* child = nodeOf(node_)->children; child; child = child->next)
    if (child->type == XML_ELEMENT_NODE && qualifiedName(child) == name)
      out.push_back(XmlElement(document_, child));
  return out;
}

std::string XmlElement::text() const { return taken(xmlNodeGetContent(nodeOf(node_))); }

std::optional<std::string> XmlElement::attribute(std::string_view name) const {
  for (xmlAttr* attr = nodeOf(node_)->properties; attr; attr = attr->next) {
    std::string attrName;
    if (attr->ns && attr->ns->prefix) {
      attrName = reinterpret_cast<const char*>(attr->ns->prefix);
      attrName += ':';
    }
    attrName += reinterpret_cast<const char*>(attr->name);
    // An attribute that is present but empty gives an empty string; none is kept for an absent
    // one. The final 1 asks for entity references to be replaced by their text.
    if (attrName == name) return taken(xmlNodeListGetString(attr->doc, attr->children, 1));
  }
  return std::nullopt;
}

std::optional<XmlDocument> XmlDocument::parse(std::string_view text) {
  // libxml2 takes the length as an int, which a larger size would not fit.
  if (text.size() > INT_MAX) return std::nullopt;
  // The text is already UTF-8 (files are decoded before they get here), whatever it declares.
  // Entities stay unexpanded and nothing is loaded from outside.
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                      XML_PARSE_IGNORE_ENC | XML_PARSE_NOCDATA;
  xmlDoc* doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8", options);
  if (!doc) return std::nullopt;
  // root() and elementsNamed() use the root without a check and rely on this one.
  if (!xmlDocGetRootElement(doc)) {
    xmlFreeDoc(doc);
    return std::nullopt;
  }
  // A pointer to void has no destructor to call, so the deleter restores the type. It runs when
  // the last document or element sharing the tree goes.
  return XmlDocument(std::shared_ptr<void>(doc, [](void* d) { xmlFreeDoc(static_cast<xmlDoc*>(d)); }));
}

XmlElement XmlDocument::root() const {
  return XmlElement(document_, xmlDocGetRootElement(static_cast<xmlDoc*>(document_.get())));
}

std::vector<XmlElement> XmlDocument::elementsNamed(std::string_view name) const {
  std::vector<XmlElement> out;
  // Iterative pre-order walk: deep documents cannot exhaust the stack.
  xmlNode* top = xmlDocGetRootElement(static_cast<xmlDoc*>(document_.get()));
  xmlNode* node = top;
  while (node) {
    if (node->type == XML_ELEMENT_NODE && qualifiedName(node) == name)
      out.push_back(XmlElement(document_, node));
    // Only elements are entered. The child of an entity reference is the entity's declaration, and
    // climbing back from there would not return to this tree.
    if (node->children && node->type == XML_ELEMENT_NODE) {
      node = node->children;
      continue;
    }
    while (node && node != top && !node->next) node = node->parent;
    // Back at the top the walk ends, without moving on to comments that may follow the root.
    if (!node || node == top) break;
    node = node->next;
  }
  return out;
}

}  // namespace app
