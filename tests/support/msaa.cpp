#include "support/msaa.h"

#include <oleacc.h>

namespace testsupport {

Accessible ReadAccessible(HWND window) {
  static const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  (void)com;
  Accessible a;
  IAccessible* object = nullptr;
  if (FAILED(AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT),
                                        __uuidof(IAccessible), reinterpret_cast<void**>(&object))) ||
      !object)
    return a;
  a.found = true;
  VARIANT self{};
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR name = nullptr;
  if (object->get_accName(self, &name) == S_OK && name) {
    const int n = WideCharToMultiByte(CP_ACP, 0, name, -1, nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n > 0 ? n - 1 : 0), '\0');
    WideCharToMultiByte(CP_ACP, 0, name, -1, s.data(), n, nullptr, nullptr);
    a.name = s;
    SysFreeString(name);
  }
  VARIANT v{};
  if (SUCCEEDED(object->get_accRole(self, &v)) && v.vt == VT_I4) a.role = v.lVal;
  VARIANT st{};
  if (SUCCEEDED(object->get_accState(self, &st)) && st.vt == VT_I4) a.state = st.lVal;
  object->Release();
  return a;
}

}  // namespace testsupport
