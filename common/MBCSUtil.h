// The lead-byte test used when a path is walked byte by byte, and text
// conversions through the system's ANSI code page.
#pragma once
#include <windows.h>

#include <cstddef>
#include <string>

// True when b is a lead byte of the system's ANSI multi-byte code page.
bool IsMbcsLeadByte(unsigned char b);

// Bytes of the character that starts at s[i] in the system's ANSI code page: 2 for
// a lead byte with a byte after it, else 1. A lead byte at the very end counts as a
// character of its own, so a walk never steps past the end of s.
size_t MbcsCharLength(const std::string& s, size_t i);

// The same test against any code page's lead-byte ranges (false for all bytes of
// a single-byte code page or one the system does not know).
bool IsLeadByteOf(UINT codePage, unsigned char b);

// Text conversions through the ANSI code page. AnsiFromWide puts '?' for what
// the code page lacks, never a best-fit look-alike (which may name another
// file); with bestFit, it converts as the system's "A" calls do.
std::wstring WideFromAnsi(const std::string& text);
std::string AnsiFromWide(const std::wstring& text, bool bestFit = false);
