// The error types of the shared units. Each says what failed; those that come
// from a system call carry its code beside the text.
#pragma once
#include <windows.h>

#include <stdexcept>
#include <string>

// A failure reported by a system call: the message and the call's code.
template <typename Code>
class ESystemCodeError : public std::runtime_error {
 public:
  ESystemCodeError(const std::string& message, Code code)
      : std::runtime_error(message), ErrorCode(code) {}
  Code ErrorCode;
};

// A folder that cannot be entered; carries the system's error code and text.
class EInOutError : public ESystemCodeError<DWORD> {
 public:
  using ESystemCodeError::ESystemCodeError;
};

// A drive that cannot be made current; carries the system's error code and text.
class EOSError : public ESystemCodeError<DWORD> {
 public:
  using ESystemCodeError::ESystemCodeError;
};

// Raised when the shell link object cannot be had; carries the platform's text.
class EOleSysError : public ESystemCodeError<HRESULT> {
 public:
  using ESystemCodeError::ESystemCodeError;
};

// Another setup or removal of the product holds its run lock (TRunLock).
class EAnotherRun : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raised when a text that must be a number is not one.
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raised when a profile value cannot be written.
class EIniFileException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
