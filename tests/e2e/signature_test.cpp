// The signature of a signed package, checked on the handle the setup holds:
// a signature whose digest does not match the bytes is a damaged package; a
// chain this machine does not trust is the consent prompt's business and no
// error. Run on the release signed with the build's throwaway certificate.
#include <windows.h>

#include <gtest/gtest.h>

#include "CertificateTable.h"
#include "ITools.h"
#include "OwnFile.h"
#include "package.h"
#include "support/held_file.h"
#include "support/temp_dir.h"

using namespace testsupport;

namespace {

// A host path as Wine sees it.
std::string WinePath(std::string path) {
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

const std::string kSigned = WinePath(QUORVEL_SIGNED_PACKAGE);
const std::string kUnsigned = WinePath(QUORVEL_PACKAGE);

std::string Flipped(std::string bytes, size_t at) {
  bytes[at] = static_cast<char>(bytes[at] ^ 1);
  return bytes;
}

}  // namespace

TEST(Signature, AByteChangedAnywhereInThePackageBreaksTheDigest) {
  TempDir dir;
  const std::string bytes = ReadFile(kSigned);
  ASSERT_GT(bytes.size(), 100000u) << kSigned;
  const TCertificateTable certificates =
      ReadCertificateTable(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  ASSERT_EQ(certificates.State, TSignature::Signed);
  const size_t table = static_cast<size_t>(certificates.Offset);
  const struct {
    const char* what;
    std::string file;
    std::vector<TSignatureCheck> allowed;
  } cases[] = {
      // Wine trusts every chain; Windows does not know the throwaway certificate.
      {"as signed", bytes, {TSignatureCheck::Valid, TSignatureCheck::NotTrusted}},
      {"a byte of the program", Flipped(bytes, 0x1000), {TSignatureCheck::BadDigest}},
      {"a byte of the cabinet", Flipped(bytes, bytes.size() / 2), {TSignatureCheck::BadDigest}},
      {"a byte of the trailer", Flipped(bytes, table - 17), {TSignatureCheck::BadDigest}},
      // A signature that no longer reads is never one that matches.
      {"a byte of the signature", Flipped(bytes, table + 200),
       {TSignatureCheck::BadDigest, TSignatureCheck::NotChecked}},
      {"unsigned", ReadFile(kUnsigned), {TSignatureCheck::NotChecked}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir / "QuorvelSetup.exe";
    WriteFile(path, c.file);
    HeldFile held(path);
    const TSignatureResult result = VerifySignature(held.file.Handle, path);
    EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), result.Check), c.allowed.end())
        << SignatureText(result, path);
  }
}

TEST(Signature, TheSetupSaysHowItFoundTheSignatureAndRefusesABadDigest) {
  TempDir dir;
  MakeFolder(dir / "Temp");
  const std::string bytes = ReadFile(kSigned);
  const std::string path = dir / "QuorvelSetup.exe";
  WriteFile(path, bytes);
  {
    setup::TUnpackOutcome good = setup::UnpackPackage(HeldFile(path).file, dir.path(), dir / "Temp");
    ASSERT_EQ(good.Result, setup::TUnpackResult::Ready) << good.Message;
    ASSERT_EQ(good.Notes.size(), 1u);
    EXPECT_EQ(good.Notes[0].rfind("The signature of \"" + path + "\" matches its bytes", 0), 0u)
        << good.Notes[0];
    setup::DeleteUnpackFolder(good.UnpackFolder);
  }
  WriteFile(path, Flipped(bytes, bytes.size() / 2));
  setup::TUnpackOutcome bad = setup::UnpackPackage(HeldFile(path).file, dir.path(), dir / "Temp");
  EXPECT_EQ(bad.Result, setup::TUnpackResult::FatalBox);
  EXPECT_NE(bad.Message.find("\"" + path + "\" file is corrupt (bad .exe image)"),
            std::string::npos);
  EXPECT_EQ(bad.Notes, std::vector<std::string>{"The signature of \"" + path +
                                                "\" does not match its bytes: the package is "
                                                "damaged."});
  EXPECT_EQ(bad.UnpackFolder, "");
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA((dir / "Temp\\*").c_str(), &found);
  int entries = 0;
  if (h != INVALID_HANDLE_VALUE) {
    do entries += found.cFileName[0] != '.';
    while (FindNextFileA(h, &found));
    FindClose(h);
  }
  EXPECT_EQ(entries, 0);  // nothing unpacked
}
