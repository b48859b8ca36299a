// Shared helpers of the setup tests.
#pragma once
#include <cstdint>
#include <string>

// A folder of cabinets made with gcab at build time (ends in a backslash).
std::string FixturePath(const std::string& name);
// A 24-bit Windows bitmap file of the given size.
std::string MakeBitmapFile(int width, int height);
// A setup package: exe bytes, then the three sections and the trailer.
std::string MakePackage(const std::string& exe, const std::string& bitmap,
                        const std::string& script, const std::string& cabinet,
                        uint32_t reserved = 0);
void SetBytes(std::string& bytes, size_t at, const std::string& with);
std::string Le32(uint32_t v);
