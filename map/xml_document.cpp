/*
 * Keeps an XML document in memory as a flat list of tags and prints it as an indented tree. A
 * tag's id is its index in the list, and a parent must exist before its child is added, so the
 * links cannot form a loop. Write groups the ids by parent, then walks them depth first and leaves
 * layout and escaping to XmlStreamWriter.
 */
#include "map/xml_document.h"

#include <new>

#include "map/xml_exception.h"

namespace norvane {

XmlDocument::XmlDocument(float version, std::string encoding) : version_(version), encoding_(std::move(encoding)) {}

void XmlDocument::SetDoctype(std::string name, std::string systemId) {
  doctypeName_ = std::move(name);
  doctypeSystemId_ = std::move(systemId);
}

int XmlDocument::AddTag(int parentId, std::string name, std::optional<std::string> text) {
  if (parentId != kNoParent && (parentId < 0 || parentId >= nextTagId_)) throw CXMLException(kXmlCantAddTag);
  try {
    Tag tag;
    tag.name = std::move(name);
    tag.textTag = text.has_value();
    if (text) tag.text = std::move(*text);
    tag.id = nextTagId_;
    tag.parentId = parentId;
    tags_.push_back(std::move(tag));
  } catch (const std::bad_alloc&) {
    throw CXMLException(kXmlCantAddTag);
  }
  // The id advances only after the tag is stored, so a failed add leaves ids and list indexes in
  // step.
  return nextTagId_++;
}

void XmlDocument::AddAttribute(int tagId, std::string name, std::string value) {
  // This range check is what makes the plain indexing below valid.
  if (tagId < 0 || tagId >= nextTagId_) throw CXMLException(kXmlCantAddAttribute);
  try {
    tags_[static_cast<size_t>(tagId)].attributes.push_back({std::move(name), std::move(value)});
  } catch (const std::bad_alloc&) {
    throw CXMLException(kXmlCantAddAttribute);
  }
}

void XmlDocument::Write(const std::string& path) const {
  // Children in list order, so each tag is printed once under its parent.
  std::vector<std::vector<int>> children(tags_.size());
  std::vector<int> topLevel;
  for (const Tag& tag : tags_) {
    (tag.parentId == kNoParent ? topLevel : children[static_cast<size_t>(tag.parentId)]).push_back(tag.id);
  }
  XmlStreamWriter writer(path);
  writer.Declaration(version_, encoding_, doctypeName_, doctypeSystemId_);
  for (int id : topLevel) WriteTag(writer, children, id, 0);
  // Reached only when every tag was printed; an exception before it leaves the file at `path` as
  // it was.
  writer.Commit();
}

// Recurses once per nesting level, with `depth` as the number of tabs.
void XmlDocument::WriteTag(XmlStreamWriter& writer, const std::vector<std::vector<int>>& children, int id,
                           int depth) const {
  const Tag& tag = tags_[static_cast<size_t>(id)];
  // A text tag ends the walk here, so a tag that is to have children must be added without a text.
  if (tag.textTag) {
    writer.TextElement(depth, tag.name, tag.text, tag.attributes);
    return;
  }
  writer.OpenContainer(depth, tag.name, tag.attributes);
  for (int child : children[static_cast<size_t>(id)]) WriteTag(writer, children, child, depth + 1);
  writer.CloseContainer(depth, tag.name);
}

}  // namespace norvane
