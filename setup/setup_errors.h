// The error types of the setup program: what the package, the script, the cabinet
// or a name from them did wrong.
#pragma once
#include <windows.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace setup {

// Raised for unpacking failures that have no fixed text of their own.
class EPackageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raised when the script lacks what the install run cannot do without.
class EScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raised when a name from the script would put a file outside its folder.
class EUnsafeName : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "Cabinet error %d (type %d)"
class ECabinetError : public std::runtime_error {
 public:
  ECabinetError(int32_t errorCode, int32_t errorType);
  ECabinetError(int32_t errorCode, int32_t errorType, const std::string& message)
      : std::runtime_error(message), ErrorCode(errorCode), ErrorType(errorType) {}
  // named: the same text with the names as they are (what() shows in the ANSI
  // code page what it can of them).
  ECabinetError(int32_t errorCode, int32_t errorType, const std::string& message,
                const std::wstring& named)
      : std::runtime_error(message), ErrorCode(errorCode), ErrorType(errorType), Named(named) {}
  int32_t ErrorCode;
  int32_t ErrorType;
  std::wstring Named;  // empty: what() says it all
};

// A file of the product that cannot be replaced because a running program holds
// it. Closing that program and installing again gets past it.
class EFileInUse : public ECabinetError {
 public:
  using ECabinetError::ECabinetError;
};

// A silent install ends where the folder dialog would have asked for a folder.
class ENoRoom : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The web shortcut file could not be written.
class EFileWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "Error %d: %s" with the platform's text for the code.
class EApiError : public std::runtime_error {
 public:
  explicit EApiError(DWORD code);
  DWORD ErrorCode;
};

}  // namespace setup
