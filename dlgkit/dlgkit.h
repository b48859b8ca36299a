// The exports of dlgkit.dll, for its callers. Texts stay owned by the caller and
// are only read during the call; GetInfo's texts are owned by the library.
#pragma once
#include <cstdint>

extern "C" {
const char* __stdcall GetInfo(uint8_t index);
void __stdcall DKMsgBox(const char* title, const char* message);
void __stdcall DKDescBox(const char* title, const char* description, uint16_t interval,
                         uint16_t left, uint16_t top);
}
