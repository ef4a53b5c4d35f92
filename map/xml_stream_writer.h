#pragma once
// Prints XML in the program's layout: a declaration line, one element per
// line indented by tabs, lines ended by CR LF, a text element on one line and
// an empty text element self-closed. Text and attribute values are escaped,
// so any tracker name or description gives a well-formed file.
//
// The file is written under a temporary name next to the target and renamed
// into place by Commit(), so a failed export never leaves a half-written file
// where a good one was. Output is buffered; nothing but the buffer grows.
//
// Thread contract: one thread at a time.
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

namespace norvane {

struct XmlAttribute {
  std::string name;
  std::string value;
};

class XmlStreamWriter {
 public:
  // Opens the temporary file; throws CXMLException(kXmlCantCreateFile).
  explicit XmlStreamWriter(std::string path);
  ~XmlStreamWriter();  // without Commit() the temporary file is removed
  XmlStreamWriter(const XmlStreamWriter&) = delete;
  XmlStreamWriter& operator=(const XmlStreamWriter&) = delete;

  // The declaration line, then a DOCTYPE line when `doctypeName` is not empty.
  void Declaration(float version, std::string_view encoding, std::string_view doctypeName = {},
                   std::string_view doctypeSystemId = {});
  void OpenContainer(int depth, std::string_view name, std::span<const XmlAttribute> attributes = {});
  void CloseContainer(int depth, std::string_view name);
  void TextElement(int depth, std::string_view name, std::string_view text,
                   std::span<const XmlAttribute> attributes = {});

  // Flushes, closes and renames the file into place; throws CXMLException(kXmlCantWriteFile).
  void Commit();

 private:
  void StartTag(int depth, std::string_view name, std::span<const XmlAttribute> attributes);
  void AppendEscaped(std::string_view text, bool attribute);
  void FlushIfFull();
  void Flush();

  std::string path_;
  std::string tempPath_;
  std::FILE* file_ = nullptr;
  std::string buffer_;
};

}  // namespace norvane
