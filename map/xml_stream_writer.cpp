#include "map/xml_stream_writer.h"

#include <array>
#include <cstdint>

#include "map/xml_exception.h"
#include "platform/number_text.h"
#include "platform/utf8_text.h"

namespace norvane {
namespace {

constexpr const char* kLineEnd = "\r\n";

// What a byte of text asks of the writer. Every character XML 1.0 cannot carry
// (C0 controls but tab, LF and CR; U+FFFE and U+FFFF; bytes that are not
// well-formed UTF-8) becomes U+FFFD rather than vanishing: one rule for all of
// them, as for ill-formed bytes elsewhere, and a reader sees where the
// tracker's text held something the file could not keep.
enum class ByteKind : uint8_t { kPlain, kAmpersand, kLess, kGreater, kQuote, kForbidden, kMultiByte };

constexpr std::array<ByteKind, 256> MakeByteKinds() {
  std::array<ByteKind, 256> kinds{};
  for (int byte = 0; byte < 0x20; ++byte) kinds[byte] = ByteKind::kForbidden;
  kinds['\t'] = kinds['\n'] = kinds['\r'] = ByteKind::kPlain;
  kinds['&'] = ByteKind::kAmpersand;
  kinds['<'] = ByteKind::kLess;
  kinds['>'] = ByteKind::kGreater;
  kinds['"'] = ByteKind::kQuote;
  for (int byte = 0x80; byte < 0x100; ++byte) kinds[byte] = ByteKind::kMultiByte;
  return kinds;
}

// A table keeps the common case, a run of plain ASCII, to one look-up a byte.
constexpr std::array<ByteKind, 256> kByteKinds = MakeByteKinds();

// Bytes of the character of two or more bytes at `at` when XML 1.0 allows it,
// otherwise the negated length of the part to write as U+FFFD: an ill-formed
// part, or U+FFFE and U+FFFF, which are well-formed UTF-8 but no XML characters.
int XmlCharacterLength(std::string_view text, size_t at) {
  const int length = Utf8CharacterLength(text, at);
  if (length < 0) return length;
  const std::string_view sequence = text.substr(at, static_cast<size_t>(length));
  return sequence == "\xEF\xBF\xBE" || sequence == "\xEF\xBF\xBF" ? -length : length;
}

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
  size_t i = 0;
  while (i < text.size()) {
    const ByteKind kind = kByteKinds[static_cast<uint8_t>(text[i])];
    const int length = kind == ByteKind::kMultiByte ? XmlCharacterLength(text, i) : 1;
    const bool kept = kind == ByteKind::kMultiByte ? length > 0
                                                   : kind == ByteKind::kPlain || (kind == ByteKind::kQuote && !attribute);
    if (kept) {
      i += static_cast<size_t>(length);
      continue;
    }
    buffer_.append(text.substr(plainStart, i - plainStart));
    switch (kind) {
      case ByteKind::kAmpersand: buffer_ += "&amp;"; break;
      case ByteKind::kLess: buffer_ += "&lt;"; break;
      case ByteKind::kGreater: buffer_ += "&gt;"; break;
      case ByteKind::kQuote: buffer_ += "&quot;"; break;
      case ByteKind::kForbidden:
      case ByteKind::kMultiByte: buffer_ += kUtf8ReplacementCharacter; break;
      case ByteKind::kPlain: break;
    }
    i += static_cast<size_t>(length < 0 ? -length : length);
    plainStart = i;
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
