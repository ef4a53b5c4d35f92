#pragma once
// A small XML document: a flat list of tags, each linked to its parent by id,
// printed as a tree by Write(). A tag added with a text (an empty one counts)
// is a text tag printed on one line; a tag added without a text is a container.
//
// Thread contract: one thread at a time.
#include <optional>
#include <string>
#include <vector>

#include "map/xml_stream_writer.h"

namespace norvane {

class XmlDocument {
 public:
  static constexpr int kNoParent = -1;

  struct Tag {
    std::string name;
    std::string text;
    std::vector<XmlAttribute> attributes;
    int id = 0;
    int parentId = kNoParent;
    bool textTag = false;
  };

  // createDocument(version, encoding).
  explicit XmlDocument(float version = 1.0f, std::string encoding = "utf-8");

  void SetDoctype(std::string name, std::string systemId);

  // Adds a tag under `parentId` (kNoParent for a top-level tag) and returns its
  // id; with `text` it is a text tag. Throws CXMLException(kXmlCantAddTag) when
  // the parent does not exist or the tag cannot be stored.
  int AddTag(int parentId, std::string name, std::optional<std::string> text = std::nullopt);

  // Throws CXMLException(kXmlCantAddAttribute) for an unknown tag or when it cannot be stored.
  void AddAttribute(int tagId, std::string name, std::string value);

  // Creates or replaces the file at `path`; throws CXMLException(kXmlCantCreateFile)
  // or (kXmlCantWriteFile).
  void Write(const std::string& path) const;

  const std::vector<Tag>& tags() const { return tags_; }

 private:
  void WriteTag(XmlStreamWriter& writer, const std::vector<std::vector<int>>& children, int id, int depth) const;

  float version_;
  std::string encoding_;
  std::string doctypeName_;
  std::string doctypeSystemId_;
  std::vector<Tag> tags_;
  int nextTagId_ = 0;
};

}  // namespace norvane
