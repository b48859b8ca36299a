// The lead-byte test used when a path is walked byte by byte.
#pragma once
#include <windows.h>

// True when b is a lead byte of the system's ANSI multi-byte code page.
bool IsMbcsLeadByte(unsigned char b);

// The same test against any code page's lead-byte ranges (false for all bytes of
// a single-byte code page or one the system does not know).
bool IsLeadByteOf(UINT codePage, unsigned char b);
