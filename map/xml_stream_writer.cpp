#include "map/xml_stream_writer.h"

#include "map/xml_exception.h"
#include "platform/number_text.h"

namespace norvane {
namespace {

constexpr const char* kLineEnd = "\r\n";

}  // namespace

// The XML writer's callers expect its own exception, with the file's message.
XmlStreamWriter::XmlStreamWriter(std::string path) try : file_(std::move(path)), buffer_(file_.buffer()) {
} catch (const ExportFileError& error) {
  throw CXMLException(error.what());
}

void XmlStreamWriter::Declaration(float version, std::string_view encoding, std::string_view doctypeName,
                                  std::string_view doctypeSystemId) {
  buffer_ += "<?xml version = \"";
  buffer_ += FormatFixed(version, 1);
  buffer_ += "\" encoding = \"";
  AppendEscaped(encoding, true);
  buffer_ += "\" standalone = \"";
  buffer_ += doctypeSystemId.empty() ? "yes" : "no";
  buffer_ += "\"?>";
  buffer_ += kLineEnd;
  if (!doctypeName.empty()) {
    buffer_ += "<!DOCTYPE ";
    buffer_ += doctypeName;
    buffer_ += " SYSTEM \"";
    AppendEscaped(doctypeSystemId, true);
    buffer_ += "\">";
    buffer_ += kLineEnd;
  }
}

void XmlStreamWriter::OpenContainer(int depth, std::string_view name, std::span<const XmlAttribute> attributes) {
  StartTag(depth, name, attributes);
  buffer_ += '>';
  buffer_ += kLineEnd;
  FlushIfFull();
}

void XmlStreamWriter::CloseContainer(int depth, std::string_view name) {
  buffer_.append(static_cast<size_t>(depth), '\t');
  buffer_ += "</";
  buffer_ += name;
  buffer_ += '>';
  buffer_ += kLineEnd;
  FlushIfFull();
}

void XmlStreamWriter::TextElement(int depth, std::string_view name, std::string_view text,
                                  std::span<const XmlAttribute> attributes) {
  StartTag(depth, name, attributes);
  if (text.empty()) {
    buffer_ += "/>";
  } else {
    buffer_ += '>';
    AppendEscaped(text, false);
    buffer_ += "</";
    buffer_ += name;
    buffer_ += '>';
  }
  buffer_ += kLineEnd;
  FlushIfFull();
}

void XmlStreamWriter::Commit() {
  try {
    file_.Commit();
  } catch (const ExportFileError& error) {
    throw CXMLException(error.what());
  }
}

void XmlStreamWriter::StartTag(int depth, std::string_view name, std::span<const XmlAttribute> attributes) {
  buffer_.append(static_cast<size_t>(depth), '\t');
  buffer_ += '<';
  buffer_ += name;
  for (const XmlAttribute& attribute : attributes) {
    buffer_ += ' ';
    buffer_ += attribute.name;
    buffer_ += "=\"";
    AppendEscaped(attribute.value, true);
    buffer_ += '"';
  }
}

void XmlStreamWriter::AppendEscaped(std::string_view text, bool attribute) {
  size_t plainStart = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char* entity = nullptr;
    switch (text[i]) {
      case '&': entity = "&amp;"; break;
      case '<': entity = "&lt;"; break;
      case '>': entity = "&gt;"; break;
      case '"': entity = attribute ? "&quot;" : nullptr; break;
      default: break;
    }
    if (!entity) continue;
    buffer_.append(text.substr(plainStart, i - plainStart));
    buffer_ += entity;
    plainStart = i + 1;
  }
  buffer_.append(text.substr(plainStart));
}

void XmlStreamWriter::FlushIfFull() {
  try {
    file_.FlushIfFull();
  } catch (const ExportFileError& error) {
    throw CXMLException(error.what());
  }
}

}  // namespace norvane
