// A thin object layer over libxml2 for the configuration document: a document made from
// bytes, its root element, direct child elements by name, attributes and string values.
//
// Reading never reaches the disk or the network on the document's behalf: no external
// DTD or entity is loaded, no entity is expanded (references to declared entities read as
// nothing), no XInclude is processed.
#pragma once

#include <libxml/tree.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class XmlDocument;

// An element of a document; keeps its document alive. A null element (of a document that
// did not parse) has no name, children, attributes or value.
class XmlElement {
 public:
  XmlElement() = default;

  explicit operator bool() const { return node_ != nullptr; }
  std::string Name() const;
  // Direct child elements named name, in document order.
  std::vector<XmlElement> Children(std::string_view name) const;
  // The attribute's value; "" when it is absent.
  std::string Attribute(std::string_view name) const;
  bool HasAttribute(std::string_view name) const;
  // The element's text content: the text of the element and its descendants.
  std::string Value() const;

 private:
  friend class XmlDocument;
  XmlElement(std::shared_ptr<xmlDoc> doc, xmlNode* node) : doc_(std::move(doc)), node_(node) {}

  std::shared_ptr<xmlDoc> doc_;
  xmlNode* node_ = nullptr;
};

class XmlDocument {
 public:
  // A document parsed from bytes; an empty document (null root) when they are not
  // well-formed XML.
  static XmlDocument FromBytes(std::string_view bytes);
  // The same from a file's bytes; an empty document when the file cannot be read.
  static XmlDocument FromFile(const std::string& path);

  bool IsEmpty() const { return !doc_; }
  XmlElement Root() const;

 private:
  std::shared_ptr<xmlDoc> doc_;
};
