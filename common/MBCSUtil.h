// The lead-byte test used when a path is walked byte by byte.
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
