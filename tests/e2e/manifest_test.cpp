// The application manifests of the shipped programs, read through the system's
// resource functions as the loader reads them: the setup and removal programs
// ask for administrator rights and name the systems they support; all three
// programs declare per-monitor DPI awareness. The cleaner declares nothing else
// (it keeps the file virtualization a standard user needs for the files it
// writes beside itself), and its library carries none.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

// A host path as Wine names it.
std::string HostPath(const std::string& path) {
  std::string p = "Z:" + path;
  std::replace(p.begin(), p.end(), '/', '\\');
  return p;
}

std::string Shipped(const char* name) {
  return HostPath(std::string(QUORVEL_SHIPPED_BIN_DIR) + "/" + name);
}

// A program's files mapped for their resources only, never run.
class Resources {
 public:
  explicit Resources(const std::string& path)
      : module_(LoadLibraryExA(path.c_str(), nullptr,
                               LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
  ~Resources() {
    if (module_) FreeLibrary(module_);
  }
  bool Loaded() const { return module_ != nullptr; }
  bool HasManifest() const { return FindResourceA(module_, MAKEINTRESOURCEA(1), RT_MANIFEST); }
  std::string Manifest() const {
    HRSRC r = FindResourceA(module_, MAKEINTRESOURCEA(1), RT_MANIFEST);
    HGLOBAL data = r ? LoadResource(module_, r) : nullptr;
    const char* bytes = data ? static_cast<const char*>(LockResource(data)) : nullptr;
    return bytes ? std::string(bytes, SizeofResource(module_, r)) : std::string();
  }

 private:
  HMODULE module_;
};

uint32_t Le32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<uint8_t>(b.at(at + k));
  return v;
}
uint16_t Le16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b.at(at)) | static_cast<uint8_t>(b.at(at + 1)) << 8);
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return s;
}

// The functions a PE32 program imports by name, read from its file; with
// libraries and delayed, also the libraries loaded at its start and those
// loaded on first use (upper case).
std::set<std::string> ImportedNames(const std::string& image,
                                    std::set<std::string>* libraries = nullptr,
                                    std::set<std::string>* delayed = nullptr) {
  const size_t pe = Le32(image, 0x3C), optional = pe + 24;
  const size_t sections = optional + Le16(image, pe + 20);
  auto offset = [&](uint32_t rva) -> size_t {
    for (uint16_t i = 0; i < Le16(image, pe + 6); ++i) {
      const size_t h = sections + 40 * size_t(i);
      const uint32_t at = Le32(image, h + 12), size = std::max(Le32(image, h + 8), Le32(image, h + 16));
      if (rva >= at && rva < at + size) return rva - at + Le32(image, h + 20);
    }
    return std::string::npos;
  };
  std::set<std::string> names;
  const uint32_t imports = Le32(image, optional + 96 + 8);  // data directory 1
  if (libraries) {
    for (size_t d = offset(imports); d != std::string::npos && Le32(image, d + 12) != 0; d += 20)
      if (offset(Le32(image, d + 12)) != std::string::npos)
        libraries->insert(Upper(image.c_str() + offset(Le32(image, d + 12))));
  }
  if (delayed) {
    // The delay-load descriptors (32 bytes, attributes 1, the library's name
    // at +4) lie among the data; the linker names no directory for them.
    for (size_t d = 0; d + 32 <= image.size(); d += 4) {
      if (Le32(image, d) != 1) continue;
      const size_t name = offset(Le32(image, d + 4));
      const size_t slots = offset(Le32(image, d + 12)), names = offset(Le32(image, d + 16));
      if (name == std::string::npos || slots == std::string::npos || names == std::string::npos ||
          name >= image.size())
        continue;
      const std::string text = image.c_str() + name;
      if (text.size() > 4 && Upper(text.substr(text.size() - 4)) == ".DLL")
        delayed->insert(Upper(text));
    }
  }
  for (size_t d = offset(imports); d != std::string::npos && Le32(image, d + 12) != 0; d += 20) {
    const uint32_t thunks = Le32(image, d) ? Le32(image, d) : Le32(image, d + 16);
    for (size_t t = offset(thunks); t != std::string::npos && Le32(image, t) != 0; t += 4) {
      const uint32_t entry = Le32(image, t);
      const size_t name = entry & 0x80000000u ? std::string::npos : offset(entry);  // not by ordinal
      if (name != std::string::npos) names.insert(image.c_str() + name + 2);
    }
  }
  return names;
}

std::string ReadWhole(const std::string& path) {
  std::string bytes;
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return bytes;
  bytes.resize(GetFileSize(h, nullptr));
  DWORD done = 0;
  if (!ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr)) done = 0;
  bytes.resize(done);
  CloseHandle(h);
  return bytes;
}

// Where text first occurs; npos sorts after everything.
size_t At(const std::string& xml, const std::string& text) { return xml.find(text); }

std::vector<std::string> SupportedSystems(const std::string& xml) {
  std::vector<std::string> ids;
  const std::string tag = "<supportedOS Id=\"";
  for (size_t at = xml.find(tag); at != std::string::npos; at = xml.find(tag, at + 1)) {
    const size_t from = at + tag.size();
    ids.push_back(xml.substr(from, xml.find('"', from) - from));
  }
  return ids;
}

}  // namespace

TEST(Manifests, SetupAndRemoverAskForAdministratorRightsAndNameTheirSystems) {
  const struct {
    const char* file;
    const char* role;
  } programs[] = {{"setup.exe", "Setup GUI"}, {"remover.exe", "UnInstall GUI"}};
  for (const auto& p : programs) {
    SCOPED_TRACE(p.file);
    Resources program(Shipped(p.file));
    ASSERT_TRUE(program.Loaded()) << "no shipped " << Shipped(p.file);
    const std::string xml = program.Manifest();
    ASSERT_FALSE(xml.empty());
    const std::string identity = "<assemblyIdentity name=\"Quorvel.Brannock." + std::string(p.role) +
                                 "\" processorArchitecture=\"x86\"";
    const std::string description = "<description>Brannock." + std::string(p.role) + "</description>";
    // The three elements the manifest always held, then the rights, then the systems.
    const size_t order[] = {At(xml, identity), At(xml, description), At(xml, "<dependency>"),
                            At(xml, "<trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v3\">"),
                            At(xml, "<compatibility xmlns=\"urn:schemas-microsoft-com:compatibility.v1\">")};
    for (size_t i = 0; i < std::size(order); ++i) {
      ASSERT_NE(order[i], std::string::npos) << "element " << i << "\n" << xml;
      if (i > 0) {
        EXPECT_LT(order[i - 1], order[i]) << "element " << i;
      }
    }
    EXPECT_NE(At(xml, "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\" "
                      "processorArchitecture=\"x86\""),
              std::string::npos);
    const size_t level =
        At(xml, "<requestedExecutionLevel level=\"requireAdministrator\" uiAccess=\"false\"/>");
    EXPECT_GT(level, order[3]);
    EXPECT_LT(level, order[4]);
    EXPECT_EQ(At(xml, "asInvoker"), std::string::npos);
    EXPECT_EQ(At(xml, "highestAvailable"), std::string::npos);
    const std::vector<std::string> systems = SupportedSystems(xml);
    EXPECT_EQ(systems, (std::vector<std::string>{
                           "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  // Vista
                           "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // 7
                           "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // 8
                           "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // 8.1
                           "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // 10 and 11
                       }));
  }
}

// The text of the one element named tag, "" when there is none or more than one.
std::string OnlyElement(const std::string& xml, const std::string& tag) {
  const size_t at = xml.find("<" + tag + " ");
  if (at == std::string::npos || xml.find("<" + tag + " ", at + 1) != std::string::npos) return "";
  const size_t end = xml.find("</" + tag + ">", at);
  return end == std::string::npos ? "" : xml.substr(at, end + tag.size() + 3 - at);
}

// Per-monitor (version 2 where the system has it, else version 1), and aware of
// the system's resolution on systems before Windows 10 1607: each setting in
// the namespace that defines it, inside the application's windows settings.
TEST(Manifests, AllThreeProgramsDeclarePerMonitorDpiAwareness) {
  for (const char* file : {"quorvl32.exe", "setup.exe", "remover.exe"}) {
    SCOPED_TRACE(file);
    Resources program(Shipped(file));
    ASSERT_TRUE(program.Loaded());
    const std::string xml = program.Manifest();
    const size_t application = At(xml, "<application xmlns=\"urn:schemas-microsoft-com:asm.v3\">");
    const size_t settings = At(xml, "<windowsSettings>");
    const size_t settingsEnd = At(xml, "</windowsSettings>");
    ASSERT_NE(application, std::string::npos) << xml;
    ASSERT_LT(application, settings);
    ASSERT_LT(settings, settingsEnd);
    EXPECT_NE(xml.find("</application>", settingsEnd), std::string::npos);
    const std::string aware = OnlyElement(xml, "dpiAware");
    const std::string awareness = OnlyElement(xml, "dpiAwareness");
    EXPECT_EQ(aware,
              "<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">"
              "true/pm</dpiAware>");
    EXPECT_EQ(awareness,
              "<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">"
              "PerMonitorV2, PerMonitor</dpiAwareness>");
    for (const std::string& element : {aware, awareness}) {
      const size_t at = xml.find(element);
      EXPECT_TRUE(at > settings && at < settingsEnd) << element;
    }
  }
}

TEST(Manifests, TheCleanerDeclaresNoRightsAndItsLibraryCarriesNone) {
  Resources cleaner(Shipped("quorvl32.exe"));
  ASSERT_TRUE(cleaner.Loaded());
  const std::string xml = cleaner.Manifest();
  ASSERT_FALSE(xml.empty());
  // An execution level of any kind would end the virtualization of its writes.
  for (const char* absent : {"trustInfo", "requestedExecutionLevel", "requestedPrivileges",
                             "supportedOS"})
    EXPECT_EQ(At(xml, absent), std::string::npos) << absent << "\n" << xml;
  EXPECT_NE(At(xml, "processorArchitecture=\"x86\""), std::string::npos);
  Resources library(Shipped("dlgkit.dll"));
  ASSERT_TRUE(library.Loaded());
  EXPECT_FALSE(library.HasManifest());
}

// Naming Windows 8.1 and 10 as supported makes the system's version queries answer
// truthfully instead of with 6.2. Neither program asks: the only version checks
// (the cleaner's About box and tooltip shadows) are the cleaner's, whose manifest
// names no systems.
TEST(Manifests, TheSupportedSystemsChangeNoVersionCheck) {
  for (const char* file : {"setup.exe", "remover.exe"}) {
    SCOPED_TRACE(file);
    const std::set<std::string> names = ImportedNames(ReadWhole(Shipped(file)));
    ASSERT_TRUE(names.count("CreateFileA")) << "the import table was not read";
    for (const char* query : {"GetVersion", "GetVersionExA", "GetVersionExW", "VerifyVersionInfoA",
                              "VerifyVersionInfoW", "RtlGetVersion", "RtlGetNtVersionNumbers"})
      EXPECT_FALSE(names.count(query)) << query;
  }
  EXPECT_TRUE(ImportedNames(ReadWhole(Shipped("quorvl32.exe"))).count("GetVersionExA"))
      << "the cleaner's version checks moved; look again at what the manifests change";
}

// Run as administrator from a Downloads folder, setup.exe and remover.exe load
// at start only libraries Windows never takes from beside a program; the window
// and shell libraries (and what those need) load later, after the search has
// been limited to System32.
TEST(Manifests, TheElevatedProgramsLoadOnlyKnownLibrariesAtStart) {
  for (const char* file : {"setup.exe", "remover.exe"}) {
    SCOPED_TRACE(file);
    std::set<std::string> atStart, onFirstUse;
    ImportedNames(ReadWhole(Shipped(file)), &atStart, &onFirstUse);
    EXPECT_EQ(atStart, (std::set<std::string>{"ADVAPI32.DLL", "KERNEL32.DLL", "MSVCRT.DLL"}));
    // OLEAUT32: the desktop shell's dispatch interface, asked to start a closed program again.
    EXPECT_EQ(onFirstUse, (std::set<std::string>{"COMCTL32.DLL", "GDI32.DLL", "OLE32.DLL",
                                                 "OLEAUT32.DLL", "SHELL32.DLL", "USER32.DLL"}));
  }
}

// On a Remote Desktop server, Windows answers a program that is not marked
// terminal-server aware with a private Windows folder of the user's own, where
// that user may write. The elevated programs are marked: the Windows folder
// they are told is the system's, the shipped PE32 programs and the 64-bit
// builds alike.
TEST(PeHeaders, TheElevatedProgramsAreTerminalServerAware) {
  const struct {
    std::string path;
    uint16_t machine, magic;
  } programs[] = {
      {Shipped("setup.exe"), IMAGE_FILE_MACHINE_I386, IMAGE_NT_OPTIONAL_HDR32_MAGIC},
      {Shipped("remover.exe"), IMAGE_FILE_MACHINE_I386, IMAGE_NT_OPTIONAL_HDR32_MAGIC},
      {HostPath(QUORVEL_SETUP_BUILT), IMAGE_FILE_MACHINE_AMD64, IMAGE_NT_OPTIONAL_HDR64_MAGIC},
      {HostPath(QUORVEL_REMOVER_BUILT), IMAGE_FILE_MACHINE_AMD64, IMAGE_NT_OPTIONAL_HDR64_MAGIC},
  };
  for (const auto& p : programs) {
    SCOPED_TRACE(p.path);
    const std::string image = ReadWhole(p.path);
    ASSERT_GT(image.size(), 0x400u) << "not read";
    const size_t pe = Le32(image, 0x3C), optional = pe + 24;
    ASSERT_EQ(Le32(image, pe), 0x4550u);  // "PE\0\0"
    EXPECT_EQ(Le16(image, pe + 4), p.machine);
    ASSERT_EQ(Le16(image, optional), p.magic);
    // DllCharacteristics: at 70 in both forms of the optional header.
    EXPECT_TRUE(Le16(image, optional + 70) & IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE)
        << std::hex << Le16(image, optional + 70);
  }
}
