// A product of several hundred MB packed by the shipped PE32 packer.exe, passed
// by "packer check", and installed silently by the PE32 setup.exe it wrote, byte
// for byte. A 32-bit process has 2 GiB of address space at most, and where
// 32-bit Wine runs under qemu far less: a packer that held the cabinet or the
// package whole failed here. QUORVEL_LARGE_PRODUCT_MB sets another size (320).
// And a product of names of every spelling and length, packed, installed and
// removed by the same PE32 programs.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "ITools.h"
#include "MBCSUtil.h"
#include "UninstallEntry.h"
#include "package_check.h"
#include "support/external_app.h"
#include "support/name_table.h"
#include "support/temp_dir.h"

using namespace testsupport;

namespace {

std::string HostPath(const char* unixPath) {
  std::string p = std::string("Z:") + unixPath;
  std::replace(p.begin(), p.end(), '/', '\\');
  return p;
}

// A PE32 start where 32-bit Wine is emulated, on a busy machine, and the work.
const int kRunMs = 900000;

// The packer's output is shown when it fails.
ConsoleRun RunToEnd(const std::string& exe, const std::string& arguments, const TempDir& dir) {
  return RunConsole("\"" + exe + "\" " + arguments, dir / "run.log", "", kRunMs);
}

// File i of the product: 8 MiB, noise for odd i, text for even i.
std::string Content(int i) {
  std::string bytes(8u << 20, '\0');
  uint32_t x = 2486u + static_cast<uint32_t>(i);
  static const char kText[] = "Quorvel finds junk files and deletes the ones you check.\r\n";
  for (size_t k = 0; k < bytes.size(); ++k) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    bytes[k] = i % 2 ? static_cast<char>(x) : kText[k % (sizeof kText - 1)];
  }
  return bytes;
}

}  // namespace

TEST(LargeProduct, PackedCheckedAndInstalledByThePe32Programs) {
  const char* mb = std::getenv("QUORVEL_LARGE_PRODUCT_MB");
  const int files = std::max(1, (mb && std::atoi(mb) > 0 ? std::atoi(mb) : 320) / 8);
  TempDir dir;
  MakeFolder(dir / "files");
  MakeFolder(dir / "files\\Big");
  for (int i = 0; i < files; ++i)
    WriteFile(dir / ("files\\Big\\part" + std::to_string(i) + ".dat"), Content(i));
  WriteFile(dir / "setup.inf", "[Setup]\r\nTitle=Big Product\r\nRoot=" + dir / "root" +
                                   "\r\nAppFolder=Big\r\nStoredObjects=" +
                                   std::to_string(files) + "\r\nMinDiskSpace=" +
                                   std::to_string(files * (8 << 20)) + "\r\n");
  const std::string bin = HostPath(QUORVEL_SHIPPED_BIN_DIR) + "\\";
  const std::string package = dir / "BigSetup.exe";
  const ConsoleRun pack = RunToEnd(
      bin + "packer.exe",
      "setup --exe \"" + bin + "setup.exe\" --bitmap \"" + HostPath(QUORVEL_SETUP_BITMAP) +
          "\" --script \"" + dir / "setup.inf" + "\" --files \"" + dir / "files" + "\" -o \"" +
          package + "\"",
      dir);
  ASSERT_EQ(pack.code, 0u) << pack.output;
  const ConsoleRun check = RunToEnd(bin + "packer.exe", "check \"" + package + "\"", dir);
  EXPECT_EQ(check.code, 0u) << check.output;
  // Half of it is noise: the package is more than half the product.
  WIN32_FILE_ATTRIBUTE_DATA data{};
  ASSERT_TRUE(GetFileAttributesExA(package.c_str(), GetFileExInfoStandard, &data));
  EXPECT_GT(uint64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow, uint64_t(files) * (4u << 20));

  ASSERT_EQ(RunToEnd(package, "/S", dir).code, 0u);
  for (int i = 0; i < files; ++i) {
    const std::string name = "Big\\part" + std::to_string(i) + ".dat";
    SCOPED_TRACE(name);
    ASSERT_TRUE(Exists(dir / ("root\\" + name)));
    EXPECT_TRUE(ReadFile(dir / ("root\\" + name)) == Content(i));
  }
}

// Greek, Japanese and emoji names, a name of 255 characters and paths past
// 260: packed by the shipped packer.exe and passed by "packer check" (its
// cabinet names them as they are, as "packer info" lists them), installed
// silently below a Root of 30
// characters byte for byte, and removed silently by the installed remover.exe,
// which leaves nothing.
TEST(NamesProduct, PackedInstalledAndRemovedByThePe32Programs) {
  TempDir dir;
  MakeFolder(dir / "q");
  ASSERT_TRUE(MapDrive('Q', dir / "q"));
  struct Unmap {
    ~Unmap() { UnmapDrive('Q'); }
  } unmap;
  const std::string root = "Q:\\Names Root Of 30 Character";
  ASSERT_EQ(root.size() + 1, 30u);
  // A source folder deep down: the deepest row's source path is 400 characters.
  const std::wstring files = PaddedFolder(WideFromAnsi(dir / "src"), 160);
  std::vector<NameRow> rows = NameRows(files.size());
  // Everything in the product's folder, which the removal owns. A cabinet
  // stores a name of at most 255 bytes with its folders, so the longest name
  // there is 250 characters.
  for (NameRow& row : rows)
    if (row.relative.rfind(L"Prod\\", 0) != 0) row.relative = L"Prod\\" + row.relative.substr(5);
  for (const NameRow& row : rows) ASSERT_TRUE(WriteWide(files + L"\\" + row.relative, row.content));

  const std::string bin = HostPath(QUORVEL_SHIPPED_BIN_DIR) + "\\";
  const std::string script = "[Setup]\r\nTitle=Names Product\r\nRoot=" + root +
                             "\r\nAppFolder=Prod\r\n";
  WriteFile(dir / "remover.inf", script);
  const ConsoleRun removal = RunToEnd(
      bin + "packer.exe",
      "removal --exe \"" + bin + "remover.exe\" --bitmap \"" + HostPath(QUORVEL_REMOVER_BITMAP) +
          "\" --script \"" + dir / "remover.inf" + "\" -o \"" + AnsiFromWide(LongPathForm(files)) + "\\Prod\\remover.exe\"",
      dir);
  ASSERT_EQ(removal.code, 0u) << removal.output;
  std::string remover;
  ASSERT_TRUE(ReadWide(files + L"\\Prod\\remover.exe", remover));
  size_t bytes = remover.size();
  for (const NameRow& row : rows) bytes += row.content.size();
  WriteFile(dir / "setup.inf", script + "StoredObjects=" + std::to_string(rows.size() + 1) +
                                   "\r\nMinDiskSpace=" + std::to_string(bytes) + "\r\n");
  const std::string package = dir / "NamesSetup.exe";
  const ConsoleRun pack = RunToEnd(
      bin + "packer.exe",
      "setup --exe \"" + bin + "setup.exe\" --bitmap \"" + HostPath(QUORVEL_SETUP_BITMAP) +
          "\" --script \"" + dir / "setup.inf" + "\" --files \"" +
          AnsiFromWide(LongPathForm(files)) + "\" -o \"" + package + "\"",
      dir);
  ASSERT_EQ(pack.code, 0u) << pack.output;
  const ConsoleRun check = RunToEnd(bin + "packer.exe", "check \"" + package + "\"", dir);
  EXPECT_EQ(check.code, 0u) << check.output;
  // Its cabinet (before the 20-byte trailer of this unsigned package: the
  // offset, the picture's, the script's and the cabinet's sizes) names each
  // file as it is, flagged UTF-8 where the code page cannot spell it.
  const std::string package_bytes = ReadFile(package);
  ASSERT_GT(package_bytes.size(), 20u);
  const auto le32 = [&](size_t at) {
    uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<uint8_t>(package_bytes[at + k]);
    return static_cast<size_t>(v);
  };
  const size_t t = package_bytes.size() - 20, cab = le32(t) + le32(t + 4) + le32(t + 8);
  ASSERT_EQ(cab + le32(t + 12), t);
  std::vector<packer::CabinetEntry> entries;
  std::string reason;
  ASSERT_TRUE(packer::ReadCabinetDirectory(std::vector<uint8_t>(package_bytes.begin() + cab,
                                                                 package_bytes.begin() + t),
                                           entries, reason))
      << reason;
  for (const NameRow& row : rows) {
    SCOPED_TRACE(row.what);
    const auto e = std::find_if(entries.begin(), entries.end(), [&](const packer::CabinetEntry& c) {
      return c.Wide == row.relative;
    });
    ASSERT_NE(e, entries.end());
    EXPECT_EQ((e->Attribs & _A_NAME_IS_UTF) != 0, !AnsiSpells(row.relative));
  }

  ASSERT_EQ(RunToEnd(package, "/S", dir).code, 0u);
  const std::wstring installed = WideFromAnsi(root) + L"\\";
  for (const NameRow& row : rows) {
    SCOPED_TRACE(row.what);
    std::string bytes;
    ASSERT_TRUE(ReadWide(installed + row.relative, bytes));
    EXPECT_TRUE(bytes == row.content);
  }

  // The entry, as the 32-bit setup writes it.
  const auto listed = [] {
    HKEY key;
    const bool there =
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string(kUninstallKey) + "\\Names Product").c_str(),
                      0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, &key) == ERROR_SUCCESS;
    if (there) RegCloseKey(key);
    return there;
  };
  EXPECT_TRUE(listed());

  ASSERT_EQ(RunToEnd(root + "\\Prod\\remover.exe", "/S", dir).code, 0u);
  // The waiting program's own file, and the folder with it, go once it has ended.
  const std::wstring prod = installed + L"Prod";
  for (int i = 0; i < 600 && ListedAttributes(prod) != INVALID_FILE_ATTRIBUTES; ++i) Sleep(100);
  EXPECT_EQ(ListedAttributes(prod), INVALID_FILE_ATTRIBUTES);
  EXPECT_FALSE(listed());
}
