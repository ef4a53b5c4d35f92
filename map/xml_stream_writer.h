#pragma once
// Prints XML in the program's layout: a declaration line, one element per
// line indented by tabs, lines ended by CR LF, a text element on one line and
// an empty text element self-closed. Text and attribute values are escaped,
// and every character XML 1.0 does not allow in them (control characters,
// U+FFFE, U+FFFF, bytes that are not well-formed UTF-8) is written as U+FFFD,
// so any tracker name or description gives a file every XML parser reads.
//
// The file is an ExportFile (map/export_file.h): written under a temporary
// name and renamed into place by Commit(), so a failed export never leaves a
// half-written file where a good one was. Output is buffered; nothing but the
// buffer grows.
//
// Thread contract: one thread at a time.
#include <span>
#include <string>
#include <string_view>

#include "map/export_file.h"

namespace norvane {

struct XmlAttribute {
  std::string name;
  std::string value;
};

class XmlStreamWriter {
 public:
  // Opens the temporary file; throws CXMLException(kXmlCantCreateFile).
  // Without Commit() the temporary file is removed when the writer goes.
  explicit XmlStreamWriter(std::string path);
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

  ExportFile file_;
  std::string& buffer_;
};

}  // namespace norvane
