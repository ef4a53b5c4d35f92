/*
 * Pairs the exception thrown by the XML code with fixed message texts, so that a catcher tells one
 * failure from another by its text.
 */
#pragma once
// The one exception of the XML writer: a message text.
#include <exception>
#include <string>

namespace norvane {

class CXMLException : public std::exception {
 public:
  explicit CXMLException(std::string message) : message_(std::move(message)) {}
  const std::string& message() const { return message_; }
  // The pointer is valid only while this exception object lives.
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

inline constexpr const char* kXmlCantAddTag = "can't add tag to list";
inline constexpr const char* kXmlCantAddAttribute = "can't add attribute to list";
inline constexpr const char* kXmlCantCreateFile = "can't create file";
inline constexpr const char* kXmlCantWriteFile = "can't write file";

}  // namespace norvane
