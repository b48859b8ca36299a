// The cleaner's main window: a borderless three-page wizard (options, found list,
// cleaning run and report). The scan and the cleaning run are the window-free
// TScanner and TCleaningRun; this window is their view.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cleaning_run.h"
#include "controls.h"
#include "FolderCtrls.h"
#include "look.h"
#include "scanner.h"

namespace cleaner {

class TAboutBox;
class TSettings;

// Program-wide scan counters and flags (Busy, FoundCount, SelectedCount ...).
extern TScanState Scan;

class TMain : public ui::Form, public IScanView, public ICleanView {
 public:
  TMain();
  ~TMain() override;

  // The dialogs shown from the menus; set at start-up once they exist.
  TAboutBox* AboutBox = nullptr;
  TSettings* Settings = nullptr;

  // --- controls, named as the window's users know them
  ui::TitleStrip if_title{"Quorvel", true};
  ui::FlatButton& if_close = if_title.CloseButton;
  ui::FlatButton& if_minimize = if_title.MinimizeButton;
  ui::Bevel& if_downspine = if_title.Underline;
  ui::Shape& if_left = if_title.LeftEdge;
  ui::Shape& if_right = if_title.RightEdge;
  ui::Shape& if_bottom = if_title.BottomEdge;

  ui::Panel MenuBar;
  ui::FlatButton menu_file, menu_help;
  ui::Notebook Notebook{3};
  ui::Panel if_status;
  ui::Bevel if_statusline;
  ui::Label StatusBar;

  // First page.
  ui::Panel Panel6, Panel7;
  TDriveBox DriveBox1;
  TFolderList FolderList1;
  ui::Label Label2, Label11;
  ui::CheckBox cln_temp, cln_oldbackup, cln_oldfiles, cln_startmenu, cln_extrajunk, cln_thumbnails,
      cln_extspec;
  std::array<ui::Label, 7> Descriptions;
  ui::Image imgTemp, imgOldBackup, imgOldFiles, imgExtraJunk, imgThumbnails;
  ui::Button bt_help, bt_setdefault, bt_setall, bt_setnone, bt_continue;

  // Second page.
  ui::Panel Panel3;
  ui::Image Image1;
  ui::ListView ListView1;
  ui::Label Label6;
  ui::Button bt_back, bt_stopsearch, bt_selectall, bt_unselectall, bt_clean;

  // Third page.
  ui::Panel Panel8, Panel4, Panel5;
  ui::Image Image2, Image3, Check1, Check2, Check3;
  ui::Label Label10, Label13, Label15, Label16, Label17, Label5;
  ui::ProgressBar ProgressBar1;
  ui::Memo Report;
  ui::Button bt_save, bt_repeat, bt_close;

  ui::Timer Timer1, Timer2;
  ui::PopupMenu FileMenu, HelpMenu;
  // The found list's context menu: "Select All", "Unselect All", a separator,
  // "Open containing folder", "Copy path".
  ui::PopupMenu ListMenu;
  enum ListMenuItem : size_t {
    kMenuSelectAll = 0,
    kMenuUnselectAll = 1,
    kMenuOpenFolder = 3,
    kMenuCopyPath = 4
  };

  // How the window shows the description box and pops up its menus: DKDescBox
  // and the menu at that screen point. Tests put recorders in.
  std::function<void(const std::string& title, const std::string& text, uint16_t interval,
                     uint16_t left, uint16_t top)>
      DescBox;
  std::function<void(ui::PopupMenu& menu, int screenX, int screenY)> PopupMenuAt;
  // How the help opens at a topic (F1), and how Explorer shows a file's folder
  // with the file selected. Tests put recorders in.
  std::function<void(const std::string& helpFile, const std::string& topic)> HelpViewer;
  std::function<void(const std::wstring& file)> OpenFolderOf;

  // The seven option boxes in category order.
  ui::CheckBox& OptionBox(int index) { return *options_[static_cast<size_t>(index)]; }

  // --- event handlers
  void if_closeClick();
  void if_minimizeClick();
  void if_titleMouseDown();
  void menu_fileClick();
  void menu_helpClick();
  void Settings1Click();
  void About1Click();
  void ShowHelp1Click();
  // Opens the description box at the cursor, or below the icon that a key pressed.
  void InfoIconClick(const std::string& hint, const ui::Control* pressedByKey = nullptr);
  void cln_extspecClick();
  void bt_setdefaultClick();
  void bt_setallClick();
  void bt_setnoneClick();
  void bt_continueClick();
  void bt_backClick();
  void bt_cleanClick();
  void bt_stopsearchClick();
  void ListView1Click();
  void ListView1ContextPopup(int screenX, int screenY);
  void OpenContainingFolderClick();
  void CopyPathClick();
  // F1: the help file at a topic, or the "Error" box when it is missing.
  void ShowHelpAt(const std::string& topic);
  std::string CurrentHelpTopic() override;
  void bt_selectallClick();
  void bt_unselectallClick();
  void bt_saveClick();
  void bt_repeatClick();
  void Timer2Timer();
  void Timer1Timer();

  // IScanView and ICleanView share these two.
  void SetStatus(const std::string& text) override;
  void ProcessMessages() override;
  void Pause(unsigned milliseconds) override;
  int RowCount() override;

 protected:
  void FormCreate() override;
  void FormCloseQuery(bool& canClose) override;

 private:
  // IScanView
  void AddRow(const std::string& category, const std::wstring& shownPath,
              const std::string& sizeText, const std::wstring& file) override;
  bool IsCategoryChecked(int index) override;
  std::string SelectedFolder() override;
  void EnableButton(ScanButton button, bool enabled) override;
  void SetSummary(const std::string& text) override;
  // ICleanView
  bool RowChecked(int row) override;
  std::wstring RowPath(int row) override;
  std::string RowSizeText(int row) override;
  std::wstring RowFile(int row) override;
  void SetTaskBold(CleanTask task, bool bold) override;
  void ShowTaskCheck(CleanTask task, bool visible) override;
  int GaugeMax() override;
  void SetGaugeMax(int maximum) override;
  void SetGaugeProgress(int progress) override;
  void AppendReportLine(const std::string& line) override;
  std::vector<std::string> ReportLines() override;
  void MsgBox(const std::string& title, const std::string& text) override;
  void ShowFirstPage() override;
  void ClearRows() override;

  void BuildFirstPage();
  void BuildSecondPage();
  void BuildThirdPage();
  void ApplyPreset(int preset);
  // A row's check mark changed, by the user or by ListView1Click.
  void RowCheckChanged(int row, bool checked);
  void UpdateCleanButton();
  ui::Panel& Header(ui::Panel& page, ui::Panel& header, int x, int y, int w,
                    const std::string& caption);
  void Frame(ui::Panel& page, int x, int y, int w, int h);

  std::array<ui::CheckBox*, 7> options_;
  std::vector<std::unique_ptr<ui::Control>> decorations_;
  std::unique_ptr<TScanner> scanner_;
  std::unique_ptr<TCleaningRun> run_;
  bool settingChecks_ = false;  // rows checked by the program, not by the user
  // Each row's file, by row index.
  std::vector<std::wstring> rowFiles_;
};

}  // namespace cleaner
