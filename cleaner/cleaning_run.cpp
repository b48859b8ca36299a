#include "cleaning_run.h"

#include <windows.h>
#include <winternl.h>

#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

#include "Deletion.h"
#include "ITools.h"
#include "folder_listing.h"
#include "id_enum.h"
#include "settings.h"
#include "TextFormat.h"

namespace cleaner {

namespace {

constexpr unsigned kRowPause = 10;

int32_t AddWrapping(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

std::string DateText(const SYSTEMTIME& now) {
  char buffer[128];
  int n = GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &now, nullptr, buffer, sizeof buffer);
  return n > 0 ? std::string(buffer) : std::string();
}

std::string TimeText(const SYSTEMTIME& now) {
  char buffer[128];
  // No flags: the user's long time format.
  int n = GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &now, nullptr, buffer, sizeof buffer);
  return n > 0 ? std::string(buffer) : std::string();
}

}  // namespace

int32_t SizeTextToKB(const std::string& text) {
  // "<number> KB" or "<number> MB": the unit is the last two characters.
  const size_t n = text.size();
  if (n < 3) return 0;
  const int32_t number = static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
  const bool mb = text[n - 2] == 'M' && text[n - 1] == 'B';
  return mb ? number * 1024 : number;
}

std::string FreedSpaceLine(int32_t kb) {
  if (kb <= 1024) return Format(id::kReportFreed, static_cast<int>(kb)) + id::kUnitKB;
  return Format(id::kReportFreed, static_cast<int>(kb / 1024)) + id::kUnitMB;
}

namespace {

// The file's name on its volume ("\\dir\\name"), as the file system gives it.
std::wstring NameOnVolume(HANDLE h) {
  std::vector<unsigned char> buffer(sizeof(FILE_NAME_INFO) + 32768 * sizeof(wchar_t));
  auto* info = reinterpret_cast<FILE_NAME_INFO*>(buffer.data());
  if (!GetFileInformationByHandleEx(h, FileNameInfo, info, static_cast<DWORD>(buffer.size())))
    return {};
  return std::wstring(info->FileName, info->FileNameLength / sizeof(wchar_t));
}

// True when the system names what h opens file ("\\?\" form).
bool NamedAs(HANDLE h, const std::wstring& file) {
  const std::wstring final = FinalPathOfHandle(h);
  if (!final.empty()) return SamePathText(final, file);
  // Wine's final-path query fails past MAX_PATH characters: there the name on
  // the volume is compared (a drive path: what follows "\\?\C:").
  if (file.size() < 7 || file.compare(0, 4, L"\\\\?\\") != 0 || file[5] != L':') return false;
  return SamePathText(NameOnVolume(h), file.substr(6));
}

// Deletes the rows' files through their folders. Each folder is opened once in a
// run and must be where the scan found it (its final path); each file is then
// opened by its name inside that very folder, not by a path, so no link put on
// its way since is passed, and a file that is itself a link goes, not its target.
// One check per folder, not per file: a path walk and a final-path query per
// file cost more than the deletion itself. The folders stay open for the run
// (rows of one folder need not be next to each other), up to a bound.
class TFolderDeleter {
 public:
  TFolderDeleter() = default;
  TFolderDeleter(const TFolderDeleter&) = delete;
  TFolderDeleter& operator=(const TFolderDeleter&) = delete;
  ~TFolderDeleter() { Release(); }

  bool Delete(const std::wstring& file) {
    const size_t cut = file.find_last_of(L'\\');
    if (cut == std::wstring::npos || cut + 1 >= file.size()) return false;
    const std::wstring name = file.substr(cut + 1);
    const HANDLE folder = Held(file.substr(0, cut + 1));
    if (folder == INVALID_HANDLE_VALUE) return false;
    UNICODE_STRING text{static_cast<USHORT>(name.size() * sizeof(wchar_t)),
                        static_cast<USHORT>(name.size() * sizeof(wchar_t)),
                        const_cast<wchar_t*>(name.c_str())};
    OBJECT_ATTRIBUTES attributes{};
    InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, folder, nullptr);
    IO_STATUS_BLOCK status{};
    HANDLE h = INVALID_HANDLE_VALUE;
    // Deleted as it is closed, as the platform's plain delete does it, in one
    // open. No directory: a folder row is not deleted. A read-only file does not
    // open for deletion: such a file is not junk to overrule. One in use without
    // delete sharing does not open either.
    const NTSTATUS opened = CreateFileCall()(
        &h, DELETE | SYNCHRONIZE, &attributes, &status, nullptr, 0,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, kFileOpen,
        FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT |
            kDeleteOnClose,
        nullptr, 0);
    return opened >= 0 && CloseHandle(h) != 0;
  }

 private:
  using NtCreateFileFn = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES,
                                          PIO_STATUS_BLOCK, PLARGE_INTEGER, ULONG, ULONG, ULONG,
                                          ULONG, PVOID, ULONG);
  static constexpr ULONG kFileOpen = 1;                // FILE_OPEN: only what is there
  static constexpr ULONG kDeleteOnClose = 0x00001000;  // FILE_DELETE_ON_CLOSE
  static constexpr size_t kMostHeld = 1024;

  static NtCreateFileFn CreateFileCall() {
    static const auto call = reinterpret_cast<NtCreateFileFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtCreateFile")));
    return call;
  }

  // The folder's handle, opened and checked on its first row; INVALID_HANDLE_VALUE
  // for a folder that is not where the scan found it, or is gone.
  HANDLE Held(const std::wstring& folder) {
    const auto known = held_.find(folder);
    if (known != held_.end()) return known->second;
    if (held_.size() >= kMostHeld) Release();
    const HANDLE h = Open(folder);
    held_.emplace(folder, h);
    return h;
  }

  static HANDLE Open(const std::wstring& folder) {
    if (!CreateFileCall()) return INVALID_HANDLE_VALUE;
    THandle h(CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                          nullptr));
    if (!h.ok()) return INVALID_HANDLE_VALUE;
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(h.get(), FileBasicInfo, &basic, sizeof basic) ||
        !(basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
      return INVALID_HANDLE_VALUE;
    // A drive's root is named with its backslash, any other folder without.
    const bool root = folder.size() >= 3 && folder[folder.size() - 2] == L':';
    if (!NamedAs(h.get(), root ? folder : folder.substr(0, folder.size() - 1)))
      return INVALID_HANDLE_VALUE;
    return h.release();
  }

  void Release() {
    for (auto& entry : held_)
      if (entry.second != INVALID_HANDLE_VALUE) CloseHandle(entry.second);
    held_.clear();
  }

  std::unordered_map<std::wstring, HANDLE> held_;
};

}  // namespace

std::string ReportFilePath() { return AppPath() + id::kReportFile; }

void WriteReport(const std::string& path, const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  const std::string failure = Format(id::kUnableToWrite, path.c_str());
  THandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.ok()) throw EReportWriteError(failure);
  DWORD written = 0;
  if (!bytes.empty() &&
      (!WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
       written != bytes.size()))
    throw EReportWriteError(failure);
}

TCleaningRun::TCleaningRun(ICleanView& view, const TScanState& scan) : view_(view), scan_(scan) {}

void TCleaningRun::ShowStatus(const std::string& text, unsigned milliseconds) {
  view_.SetStatus(text);
  view_.Pause(milliseconds);
}

void TCleaningRun::Run() {
  FreedKB = 0;
  Removed = 0;
  Errors = 0;

  view_.ShowTaskCheck(CleanTask::List, true);
  view_.SetTaskBold(CleanTask::List, true);
  std::vector<std::string> skippedFiles;
  view_.ProcessMessages();
  view_.SetTaskBold(CleanTask::List, false);
  view_.SetTaskBold(CleanTask::Delete, true);

  const int rows = view_.RowCount();
  if (rows == 0) {
    view_.SetGaugeProgress(view_.GaugeMax());
  } else {
    view_.SetGaugeMax(rows - 1);
    TFolderDeleter deleter;
    // A file found by two categories has two rows: gone at the first, it is no
    // failure at the second, and it is counted once.
    std::unordered_set<std::wstring> deleted;
    for (int i = 0; i < rows; ++i) {
      // Texts name the row as it is shown; names the code page lacks read '?'.
      const std::string path = AnsiFromWide(view_.RowPath(i));
      if (view_.RowChecked(i)) {
        ShowStatus(Format(id::kErasing, path.c_str()), kRowPause);
        const std::wstring file = view_.RowFile(i);
        std::wstring key = file;
        CharUpperBuffW(key.data(), static_cast<DWORD>(key.size()));
        if (deleted.count(key)) {
          // Deleted at an earlier row of this run.
        } else if (deleter.Delete(file)) {
          deleted.insert(key);
          FreedKB = AddWrapping(FreedKB, SizeTextToKB(view_.RowSizeText(i)));
          ++Removed;
        } else {
          if (Confirmations)
            view_.MsgBox(id::kTitleError, Format(id::kCouldNotErase, path.c_str()));
          skippedFiles.push_back(path);
          skippedFiles.emplace_back();
          ++Errors;
        }
      } else {
        ShowStatus(Format(id::kSkipping, path.c_str()), kRowPause);
      }
      view_.SetGaugeProgress(i);
    }
  }

  view_.ShowTaskCheck(CleanTask::Delete, true);
  view_.ProcessMessages();
  view_.SetTaskBold(CleanTask::Delete, false);
  view_.SetTaskBold(CleanTask::Report, true);
  view_.SetStatus(id::kDone);

  AppendReport(skippedFiles);

  view_.ShowTaskCheck(CleanTask::Report, true);
  view_.SetStatus(id::kFinished);
  view_.ProcessMessages();
  view_.SetTaskBold(CleanTask::Report, false);
}

void TCleaningRun::AppendReport(const std::vector<std::string>& skippedFiles) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  const std::vector<std::string> lines = {
      Format(id::kReportGenerated, DateText(now).c_str(), TimeText(now).c_str()),
      id::kVersionLine,
      "",
      id::kReportStatus,
      id::kReportStatusRule,
      "",
      Format(id::kReportFound, view_.RowCount()),
      Format(id::kReportSelected, static_cast<int>(scan_.SelectedCount)),
      Format(id::kReportRemoved, static_cast<int>(Removed)),
      Format(id::kReportErrors, static_cast<int>(Errors)),
      FreedSpaceLine(FreedKB),
      "",
      id::kReportSkipped,
      id::kReportSkippedRule,
      "",
  };
  for (const std::string& line : lines) view_.AppendReportLine(line);
  for (const std::string& line : skippedFiles) view_.AppendReportLine(line);
}

void TCleaningRun::bt_saveClick() { SaveReportTo(ReportFilePath()); }

void TCleaningRun::SaveReportTo(const std::string& path) {
  WriteReport(path, view_.ReportLines());
  view_.MsgBox(id::kTitleInformation, Format(id::kReportSaved, path.c_str()));
}

void TCleaningRun::bt_repeatClick() {
  view_.ShowTaskCheck(CleanTask::List, false);
  view_.ShowTaskCheck(CleanTask::Delete, false);
  view_.ShowTaskCheck(CleanTask::Report, false);
  view_.SetStatus(id::kWelcome);
  view_.ShowFirstPage();
  view_.ClearRows();
}

}  // namespace cleaner
