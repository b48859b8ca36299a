// Test views for the scanner and the cleaning run: they record what the logic asks
// of the window, as one event log plus the rows and texts it produced.
#pragma once
#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cleaning_run.h"
#include "folder_listing.h"
#include "scanner.h"

namespace cleanertest {

struct Row {
  std::string category, path, sizeText;  // path as shown, in the ANSI code page
  bool checked = true;
  bool operator==(const Row&) const = default;
};

class ScanRecorder : public cleaner::IScanView {
 public:
  std::vector<std::string> events;  // "status:..", "pause:N", "pump", "row:.."
  std::vector<Row> rows;
  std::vector<std::wstring> shown, files;  // each row's wide path as shown, and its file
  std::array<bool, 7> checked{};
  std::string folder;
  std::map<cleaner::ScanButton, bool> buttons;
  std::string summary;
  std::function<void()> onPump;
  int pumps = 0;

  std::string status() const {
    for (auto it = events.rbegin(); it != events.rend(); ++it)
      if (it->rfind("status:", 0) == 0) return it->substr(7);
    return "";
  }

  void SetStatus(const std::string& text) override { events.push_back("status:" + text); }
  void ProcessMessages() override {
    ++pumps;
    events.push_back("pump");
    if (onPump) onPump();
  }
  void Pause(unsigned ms) override { events.push_back("pause:" + std::to_string(ms)); }
  void AddRow(const std::string& category, const std::wstring& shownPath,
              const std::string& sizeText, const std::wstring& file) override {
    const std::string path = AnsiFromWide(shownPath);
    rows.push_back({category, path, sizeText, true});
    shown.push_back(shownPath);
    files.push_back(file);
    events.push_back("row:" + path);
  }
  int RowCount() override { return static_cast<int>(rows.size()); }
  bool IsCategoryChecked(int index) override { return checked.at(index); }
  std::string SelectedFolder() override { return folder; }
  void EnableButton(cleaner::ScanButton b, bool enabled) override { buttons[b] = enabled; }
  void SetSummary(const std::string& text) override { summary = text; }
};

class CleanRecorder : public cleaner::ICleanView {
 public:
  std::vector<Row> rows;
  // A row's wide path as shown and its file, where a test gives them; else the
  // row's path, and that folder as the scan names it with the file's name.
  std::map<size_t, std::wstring> shown, files;
  std::vector<std::string> events;  // "status:..", "pause:N", "pump", "box:title|text" ...
  std::vector<std::string> report;
  std::vector<std::pair<std::string, std::string>> boxes;
  std::array<bool, 3> checks{};
  std::array<bool, 3> bold{};
  int gaugeMax = 100, gaugeProgress = 0;
  std::vector<int> progressSteps;
  bool firstPage = false;

  int RowCount() override { return static_cast<int>(rows.size()); }
  bool RowChecked(int row) override { return rows.at(row).checked; }
  std::wstring RowPath(int row) override {
    auto it = shown.find(static_cast<size_t>(row));
    return it != shown.end() ? it->second : WideFromAnsi(rows.at(row).path);
  }
  std::string RowSizeText(int row) override { return rows.at(row).sizeText; }
  std::wstring RowFile(int row) override {
    auto it = files.find(static_cast<size_t>(row));
    if (it != files.end()) return it->second;
    const std::wstring path = WideFromAnsi(rows.at(row).path);
    const size_t cut = path.find_last_of(L'\\') + 1;
    return cleaner::FolderAsNamed(path.substr(0, cut)) + path.substr(cut);
  }
  void SetStatus(const std::string& text) override { events.push_back("status:" + text); }
  void Pause(unsigned ms) override { events.push_back("pause:" + std::to_string(ms)); }
  void ProcessMessages() override { events.push_back("pump"); }
  void SetTaskBold(cleaner::CleanTask t, bool b) override {
    bold[static_cast<int>(t)] = b;
    events.push_back(std::string(b ? "bold:" : "regular:") + std::to_string(static_cast<int>(t)));
  }
  void ShowTaskCheck(cleaner::CleanTask t, bool visible) override {
    checks[static_cast<int>(t)] = visible;
    events.push_back(std::string(visible ? "check:" : "uncheck:") +
                     std::to_string(static_cast<int>(t)));
  }
  int GaugeMax() override { return gaugeMax; }
  void SetGaugeMax(int m) override { gaugeMax = m; }
  void SetGaugeProgress(int p) override {
    gaugeProgress = p;
    progressSteps.push_back(p);
  }
  void AppendReportLine(const std::string& line) override { report.push_back(line); }
  std::vector<std::string> ReportLines() override { return report; }
  void MsgBox(const std::string& title, const std::string& text) override {
    boxes.emplace_back(title, text);
    events.push_back("box:" + title + "|" + text);
  }
  void ShowFirstPage() override { firstPage = true; }
  void ClearRows() override { rows.clear(); }
};

}  // namespace cleanertest
