// Path, registry, shell-folder, folder-tree and shortcut tools shared by the
// cleaner, the setup program and the removal program. No state between calls.
#pragma once
#include <windows.h>

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "Errors.h"

std::string AppPath();
std::string AddSlash(const std::string& path);
std::string DelSlash(const std::string& path);
// The full path the system makes of path (GetFullPathName): "" when it cannot.
std::string FullPathOf(const std::string& path);
std::wstring FullPathOf(const std::wstring& path);

// The "\\?\" form of an absolute drive path ("\\?\C:\...") or share path
// ("\\?\UNC\server\share\..."), which the wide file calls take at any length
// and by the exact names given (no trailing dot or blank is dropped). A path in
// that form already, or one that is neither (relative), is returned as it is.
std::wstring LongPathForm(const std::wstring& path);
// LongPathForm of the full path the system makes of path: what a wide file
// call is given for a name of any length. Empty when there is none.
std::wstring LongFullPath(const std::wstring& path);
// A "\\?\" path as it is usually written ("C:\...", "\\server\share\...");
// any other path as it is.
std::wstring PlainPathForm(const std::wstring& path);
std::string WindowsPath();
bool RegReadTyped(HKEY key, const std::string& valueName, std::string& out, DWORD firstType,
                  DWORD secondType);
bool RegReadString(HKEY key, const std::string& valueName, std::string& out);
// A folder value: REG_SZ as stored, REG_EXPAND_SZ with its environment variables
// expanded ("%SystemDrive%\Program Files" names no folder as it stands).
bool RegReadFolder(HKEY key, const std::string& valueName, std::string& out);
std::string CurrentVersionValue(const std::string& valueName);
std::string SpecialFolderPath(const std::string& name);
// The folder values names of HKLM\...\Windows\CurrentVersion (RegReadFolder),
// those that are there and not empty, in the order asked: in this program's own
// registry view, and with allViews in the 64-bit and the 32-bit view as well (a
// 32-bit program is shown the 32-bit Program Files as its own, and the 64-bit one
// only through these names).
std::vector<std::string> CurrentVersionFolders(std::initializer_list<const char*> names,
                                               bool allViews);
// The Program Files folder a program of this build is given (the 32-bit one to a
// 32-bit program): the shell's answer, else the registry's ProgramFilesDir with
// its environment variables expanded. "" when neither knows it.
std::string ProgramFilesFolder();
std::string ExpandPathMacro(const std::string& root);
std::string ExpandProgramFilesMacro(const std::string& root);
std::string SizeToStr(int32_t bytes);
uint8_t DriveIndex(const std::string& path);
bool MakeDirs(const std::string& folder);
// The same for a path in any form the wide calls take, "\\?\" included.
bool MakeDirs(const std::wstring& folder);
bool CreateShellLink(const std::string& linkFile, const std::string& description,
                     const std::string& target, const std::string& arguments,
                     const std::string& workingFolder, const std::string& iconFile,
                     int32_t iconIndex, int32_t showCommand, uint16_t hotKey);
// True when path names something strictly inside whatever folder it is appended
// to, and every part of it is a name the platform keeps as written: not empty,
// not absolute or drive-qualified, no component ending in a dot or a blank (the
// platform drops those, so ".." and "..." would climb), no device name (CON,
// PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, with or without an extension). Every
// name from a package or script that becomes a path component passes this rule.
// No part holds a character the platform reserves (< > " | ? * and the control
// characters). The ANSI form is judged as the system reads it, in wide characters.
bool IsPlainSubPath(const std::string& path);
bool IsPlainSubPath(const std::wstring& path);

// The attributes of path itself: a link shows as a link, not as its target; a
// name the attribute query cannot answer is looked for in its folder's listing.
// INVALID_FILE_ATTRIBUTES when nothing is there.
// The wide forms take "\\?\" paths, which reach any length.
DWORD ListedAttributes(const std::string& path);
DWORD ListedAttributes(const std::wstring& path);
// True when something exists at path and is a junction or symbolic link (also
// a link whose target is gone).
bool IsLink(const std::string& path);
bool IsLink(const std::wstring& path);
// The first existing part of base + relative, below base, that is a link
// (base itself is not looked at); empty when there is none. relative uses
// backslashes and may end in a file name.
std::string FirstLinkBelow(const std::string& base, const std::string& relative);
std::wstring FirstLinkBelow(const std::wstring& base, const std::wstring& relative);

// True when a and b name the same folder, however written (case, a final
// backslash, short names, relative parts). False when either is empty or of a
// form that cannot be compared.
bool SameFolder(const std::string& a, const std::string& b);
// The one form SameFolder compares: full, long names where the path exists,
// upper case, no final backslash. Empty for a form that cannot be compared.
// shortOnlyWithTilde: only a name with "~" in it, as the system makes short
// names, is looked up in its long form (a short name of any other spelling
// takes an administrator's own doing), which saves a look at every part.
std::string ComparableFolderForm(const std::string& folder, bool shortOnlyWithTilde = false);

// Reads count bytes at position of an open file; false unless all were read.
bool ReadFileAt(HANDLE file, uint64_t position, void* buffer, uint32_t count);

// The platform's text for an error code, without its line end; "System error N"
// when the platform has none.
std::string SystemErrorText(DWORD code);

// Field index (1..9) of a shortcut line; raises EConvertError on a bad number.
std::string ShortcutField(const std::string& line, int index);
