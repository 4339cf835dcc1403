/*
 * Parses XML bytes with libxml2 and hands out light element handles over the resulting tree.
 * FromFile feeds FromBytes, Root makes the first handle and Children makes further ones from it.
 * Handles share ownership of the tree, so their raw node pointers stay valid after the XmlDocument
 * has gone.
 */
#include "assistant/xml_document.h"

#include <libxml/parser.h>

#include <cstdint>

#include "assistant/file_util.h"

namespace {

// Borrows the string's buffer: the result is valid only while that string lives, which for a
// temporary argument is until the calling expression ends.
const xmlChar* X(const std::string& s) {
  return reinterpret_cast<const xmlChar*>(s.c_str());
}

bool NameIs(const xmlNode* node, std::string_view name) {
  return node->name && std::string_view(reinterpret_cast<const char*>(node->name)) == name;
}

// Text and CDATA of node and its element descendants; entity references are not followed.
void CollectText(const xmlNode* node, std::string& out) {
  // Depth-first in document order, so <a>x<b>y</b>z</a> gives "xyz"; comments and processing
  // instructions add nothing.
  for (const xmlNode* child = node->children; child; child = child->next) {
    switch (child->type) {
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE:
        if (child->content)
          out += reinterpret_cast<const char*>(child->content);
        break;
      case XML_ELEMENT_NODE:
        CollectText(child, out);
        break;
      default:
        break;
    }
  }
}

}  // namespace

std::string XmlElement::Name() const {
  return node_ && node_->name ? reinterpret_cast<const char*>(node_->name) : "";
}

std::vector<XmlElement> XmlElement::Children(std::string_view name) const {
  std::vector<XmlElement> found;
  if (!node_)
    return found;
  for (xmlNode* child = node_->children; child; child = child->next) {
    if (child->type == XML_ELEMENT_NODE && NameIs(child, name))
      found.push_back(XmlElement(doc_, child));
  }
  return found;
}

bool XmlElement::HasAttribute(std::string_view name) const {
  return node_ && xmlHasProp(node_, X(std::string(name))) != nullptr;
}

std::string XmlElement::Attribute(std::string_view name) const {
  if (!node_)
    return "";
  const xmlAttr* attr = xmlHasProp(node_, X(std::string(name)));
  // xmlHasProp can return a DTD declaration, which is a different struct, so the type is checked
  // before the node is walked.
  if (!attr || attr->type != XML_ATTRIBUTE_NODE)
    return "";  // absent, or only a default from a DTD
  std::string value;
  // libxml2 keeps an attribute's value as child text nodes, so the element walk serves here too.
  CollectText(reinterpret_cast<const xmlNode*>(attr), value);
  return value;
}

std::string XmlElement::Value() const {
  std::string value;
  if (node_)
    CollectText(node_, value);
  return value;
}

XmlDocument XmlDocument::FromBytes(std::string_view bytes) {
  XmlDocument document;
  // xmlReadMemory takes the length as an int; the bound keeps the cast below from overflowing.
  if (bytes.empty() || bytes.size() > static_cast<size_t>(INT32_MAX))
    return document;
  // No XML_PARSE_NOENT, XML_PARSE_DTDLOAD, XML_PARSE_DTDATTR or XML_PARSE_XINCLUDE: nothing
  // outside the bytes is read. XML_PARSE_NONET in case a later option would fetch.
  constexpr int kOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  xmlDoc* doc =
      xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, kOptions);
  // From here the shared pointer frees the tree with xmlFreeDoc when its last holder goes; a tree
  // without a root is freed at once.
  if (doc && xmlDocGetRootElement(doc))
    document.doc_ = std::shared_ptr<xmlDoc>(doc, xmlFreeDoc);
  else if (doc)
    xmlFreeDoc(doc);
  return document;
}

XmlDocument XmlDocument::FromFile(const std::string& path) {
  const auto bytes = ReadFileBytes(path, INT32_MAX);
  return bytes ? FromBytes(*bytes) : XmlDocument();
}

XmlElement XmlDocument::Root() const {
  if (!doc_)
    return XmlElement();
  return XmlElement(doc_, xmlDocGetRootElement(doc_.get()));
}
