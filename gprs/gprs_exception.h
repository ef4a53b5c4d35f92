#pragma once
// Exceptions of the GPRS service. The where text names the failed operation as
// "Class::Operation()"; catch handlers build "prefix" + Where() + " - " + Message().
//
// Thread contract: immutable values, safe to copy and read on any thread.
#include <string>

namespace norvane::gprs {

// The system's text for an errno value, used wherever a system error becomes a message.
std::string GetLastErrorMessage(int error);

class CException {
 public:
  CException(std::string where, std::string message) : where_(std::move(where)), message_(std::move(message)) {}
  virtual ~CException() = default;
  CException(const CException&) = default;
  CException& operator=(const CException&) = default;

  virtual const std::string& Where() const { return where_; }
  virtual const std::string& Message() const { return message_; }

 private:
  std::string where_;
  std::string message_;
};

// A failed system call: the message is the system's text for the errno value.
class CWin32Exception : public CException {
 public:
  CWin32Exception(std::string where, int error)
      : CException(std::move(where), GetLastErrorMessage(error)), error_(error) {}

  int GetError() const { return error_; }

 private:
  int error_;
};

}  // namespace norvane::gprs
