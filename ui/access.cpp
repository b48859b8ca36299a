// Everyone at the screen: the colours under high contrast and what screen readers
// are told about a control (MSAA).
#include <oleacc.h>

#include <string>

#include "ui.h"

namespace ui {

// ---------------------------------------------------------------- colours

namespace {
// The override reaches every copy of the layer in the process (the dialog
// library has its own) through the process's environment, which every paint
// may read without asking the system.
constexpr char kOverrideVariable[] = "QUORVEL_HIGH_CONTRAST";
int highContrastOverride = -1;

bool OverriddenOn() {
  char value[2];
  return GetEnvironmentVariableA(kOverrideVariable, value, sizeof value) == 1 && value[0] == '1';
}

// Under high contrast: the system colour a surface of colour c takes.
int SurfaceRole(Color c) {
  if (c & 0x80000000) return static_cast<int>(c & 0xFF);
  if (c == clBlack) return COLOR_ACTIVECAPTION;
  if (c == clBrandRed) return COLOR_HIGHLIGHT;
  return COLOR_WINDOW;
}

int TextRoleOn(int surface) {
  switch (surface) {
    case COLOR_BTNFACE:
      return COLOR_BTNTEXT;
    case COLOR_HIGHLIGHT:
      return COLOR_HIGHLIGHTTEXT;
    case COLOR_ACTIVECAPTION:
      return COLOR_CAPTIONTEXT;
    case COLOR_INFOBK:
      return COLOR_INFOTEXT;
    default:
      return COLOR_WINDOWTEXT;
  }
}

BOOL CALLBACK InvalidateChild(HWND h, LPARAM) {
  InvalidateRect(h, nullptr, TRUE);
  return TRUE;
}
}  // namespace

bool HighContrast() {
  if (highContrastOverride >= 0) return highContrastOverride != 0;
  HIGHCONTRASTA hc{};
  hc.cbSize = sizeof hc;
  if (SystemParametersInfoA(SPI_GETHIGHCONTRAST, sizeof hc, &hc, 0) &&
      (hc.dwFlags & HCF_HIGHCONTRASTON))
    return true;
  return OverriddenOn();
}

void OverrideHighContrast(int on) {
  highContrastOverride = on < 0 ? -1 : on != 0;
  SetEnvironmentVariableA(kOverrideVariable, on > 0 ? "1" : nullptr);
}

Colors PaintColors(Color back, Color text) {
  if (!HighContrast()) return {ResolveColor(back), ResolveColor(text)};
  const int surface = SurfaceRole(back);
  return {GetSysColor(surface), GetSysColor(TextRoleOn(surface))};
}

COLORREF LineColor(Color c) {
  return HighContrast() ? GetSysColor(SurfaceRole(c)) : ResolveColor(c);
}

void RepaintAll(HWND window) {
  if (!window) return;
  EnumChildWindows(window, InvalidateChild, 0);
  RedrawWindow(window, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

// ---------------------------------------------------------------- MSAA

namespace {

// The accessibility libraries are not among the system's known libraries: taken
// from System32 on first use, as the elevated programs load everything else.
struct AccessLibrary {
  decltype(&CreateStdAccessibleObject) createStd = nullptr;
  decltype(&LresultFromObject) lresult = nullptr;
  BSTR(WINAPI* allocString)(const OLECHAR*) = nullptr;
  AccessLibrary() {
    constexpr DWORD kSystem32 = 0x00000800;  // LOAD_LIBRARY_SEARCH_SYSTEM32
    if (HMODULE acc = LoadLibraryExA("oleacc.dll", nullptr, kSystem32)) {
      createStd = reinterpret_cast<decltype(createStd)>(
          reinterpret_cast<void*>(GetProcAddress(acc, "CreateStdAccessibleObject")));
      lresult = reinterpret_cast<decltype(lresult)>(
          reinterpret_cast<void*>(GetProcAddress(acc, "LresultFromObject")));
    }
    if (HMODULE aut = LoadLibraryExA("oleaut32.dll", nullptr, kSystem32))
      allocString = reinterpret_cast<decltype(allocString)>(
          reinterpret_cast<void*>(GetProcAddress(aut, "SysAllocString")));
  }
  bool Ready() const { return createStd && lresult && allocString; }
};

const AccessLibrary& Library() {
  static const AccessLibrary library;
  return library;
}

bool Self(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }

// The system's object of the window with our name, role and state put over its
// own for the window itself; everything else, its parts included, is the system's.
class Annotated : public IAccessible {
 public:
  Annotated(IAccessible* inner, std::wstring name, long role, long state)
      : inner_(inner), name_(std::move(name)), role_(role), state_(state) {}
  virtual ~Annotated() { inner_->Release(); }

  STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == __uuidof(IAccessible)) {
      *out = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    return inner_->QueryInterface(riid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  STDMETHODIMP_(ULONG) Release() override {
    const LONG n = InterlockedDecrement(&refs_);
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }
  STDMETHODIMP GetTypeInfoCount(UINT* n) override { return inner_->GetTypeInfoCount(n); }
  STDMETHODIMP GetTypeInfo(UINT i, LCID l, ITypeInfo** t) override {
    return inner_->GetTypeInfo(i, l, t);
  }
  STDMETHODIMP GetIDsOfNames(REFIID r, LPOLESTR* n, UINT c, LCID l, DISPID* d) override {
    return inner_->GetIDsOfNames(r, n, c, l, d);
  }
  STDMETHODIMP Invoke(DISPID d, REFIID r, LCID l, WORD f, DISPPARAMS* p, VARIANT* v,
                      EXCEPINFO* e, UINT* a) override {
    return inner_->Invoke(d, r, l, f, p, v, e, a);
  }

  STDMETHODIMP get_accName(VARIANT child, BSTR* name) override {
    if (Self(child) && !name_.empty()) {
      if (!name) return E_POINTER;
      *name = Library().allocString(name_.c_str());
      return *name ? S_OK : E_OUTOFMEMORY;
    }
    return inner_->get_accName(child, name);
  }
  STDMETHODIMP get_accRole(VARIANT child, VARIANT* role) override {
    if (Self(child) && role_) {
      if (!role) return E_POINTER;
      role->vt = VT_I4;
      role->lVal = role_;
      return S_OK;
    }
    return inner_->get_accRole(child, role);
  }
  STDMETHODIMP get_accState(VARIANT child, VARIANT* state) override {
    const HRESULT hr = inner_->get_accState(child, state);
    if (Self(child) && state && state_ && SUCCEEDED(hr) && state->vt == VT_I4)
      state->lVal |= state_;
    return hr;
  }
  STDMETHODIMP get_accParent(IDispatch** p) override { return inner_->get_accParent(p); }
  STDMETHODIMP get_accChildCount(long* n) override { return inner_->get_accChildCount(n); }
  STDMETHODIMP get_accChild(VARIANT c, IDispatch** d) override { return inner_->get_accChild(c, d); }
  STDMETHODIMP get_accValue(VARIANT c, BSTR* v) override { return inner_->get_accValue(c, v); }
  STDMETHODIMP get_accDescription(VARIANT c, BSTR* d) override {
    return inner_->get_accDescription(c, d);
  }
  STDMETHODIMP get_accHelp(VARIANT c, BSTR* h) override { return inner_->get_accHelp(c, h); }
  STDMETHODIMP get_accHelpTopic(BSTR* f, VARIANT c, long* t) override {
    return inner_->get_accHelpTopic(f, c, t);
  }
  STDMETHODIMP get_accKeyboardShortcut(VARIANT c, BSTR* k) override {
    return inner_->get_accKeyboardShortcut(c, k);
  }
  STDMETHODIMP get_accFocus(VARIANT* f) override { return inner_->get_accFocus(f); }
  STDMETHODIMP get_accSelection(VARIANT* s) override { return inner_->get_accSelection(s); }
  STDMETHODIMP get_accDefaultAction(VARIANT c, BSTR* a) override {
    return inner_->get_accDefaultAction(c, a);
  }
  STDMETHODIMP accSelect(long f, VARIANT c) override { return inner_->accSelect(f, c); }
  STDMETHODIMP accLocation(long* x, long* y, long* w, long* h, VARIANT c) override {
    return inner_->accLocation(x, y, w, h, c);
  }
  STDMETHODIMP accNavigate(long d, VARIANT s, VARIANT* e) override {
    return inner_->accNavigate(d, s, e);
  }
  STDMETHODIMP accHitTest(long x, long y, VARIANT* c) override {
    return inner_->accHitTest(x, y, c);
  }
  STDMETHODIMP accDoDefaultAction(VARIANT c) override { return inner_->accDoDefaultAction(c); }
  STDMETHODIMP put_accName(VARIANT c, BSTR n) override { return inner_->put_accName(c, n); }
  STDMETHODIMP put_accValue(VARIANT c, BSTR v) override { return inner_->put_accValue(c, v); }

 private:
  LONG refs_ = 1;
  IAccessible* inner_;
  std::wstring name_;
  long role_;
  long state_;
};

std::wstring Wide(const std::string& s) {
  const int n = MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

}  // namespace

std::string Control::AccessibleName() const {
  if (!accName_.empty()) return accName_;
  if (accLabel_) return accLabel_->Caption();
  return "";
}

bool Control::AnswerGetObject(WPARAM wp, LPARAM lp, LRESULT& result) {
  if (static_cast<LONG>(lp) != OBJID_CLIENT || !hwnd_) return false;
  const std::string name = AccessibleName();
  const long role = AccessibleRole();
  const long state = AccessibleState ? AccessibleState() : 0;
  if (name.empty() && !role && !state) return false;
  const AccessLibrary& lib = Library();
  if (!lib.Ready()) return false;
  // The object crosses to the reader through COM.
  static const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  (void)com;
  IAccessible* inner = nullptr;
  if (FAILED(lib.createStd(hwnd_, OBJID_CLIENT, __uuidof(IAccessible), reinterpret_cast<void**>(&inner))) ||
      !inner)
    return false;
  auto* annotated = new Annotated(inner, Wide(name), role, state);
  result = lib.lresult(__uuidof(IAccessible), wp, annotated);
  annotated->Release();
  return result > 0;
}

}  // namespace ui
