/*
 * Registers a small dialog template and, during its initialisation, runs the system open or save
 * dialog that the mode picks, copies the result out and ends at once. FileSelectDialog runs that
 * dialog modally and hands the chosen file back. The mode selects a row of kOpenModes (0 and 1) or
 * builds the replay save texts (2).
 */
#include "app/file_select_dlg.h"

#include <cstdio>

#include "app/main_window.h"
#include "app/system_ini.h"
#include "common/save_data.h"
#include "common/util.h"
#include "platform/text.h"

namespace {

void RegisterFileSelectTemplate() {
  os::DlgTemplate t;
  t.id = kFileSelectDlgId;
  t.caption = "ファイルの選択";
  t.cx = 120, t.cy = 40;
  os::RegisterDialogTemplate(t);
}

struct FileMode {
  const char* title;
  const char* titleEnglish;
  const char* folder;
  const char* description;
  const char* pattern;
  const char* extension;
};
// Modes 0 and 1; mode 2 fills its texts with the data version.
constexpr FileMode kOpenModes[] = {
    {"ステージファイルの読み込み", "load stage file", "data\\stg4\\", "StageFile ( *.stg4_*;*.rpl4_* )",
     "*.stg4_*;*.rpl4_*", "stg4_*;rpl4_*"},
    {"リプレイファイルの読み込み", "load replay file", "user_data\\rpl4", "ReplayFile ( *.rpl4_* )", "*.rpl4_*",
     "rpl4_*"},
};
const char* const kSaveTitle = "リプレイファイルの保存";
const char* const kSaveTitleEnglish = "save replay file";
const char* const kSaveFolder = "user_data\\rpl4\\";

// One description and one pattern, each ended by a NUL, and a second NUL.
std::string MakeFilter(const std::string& description, const std::string& pattern) {
  std::string filter = description;
  filter += '\0';
  filter += pattern;
  filter += '\0';
  filter += '\0';
  return filter;
}

}  // namespace

cFileSelectDlg::cFileSelectDlg(int32_t resId, cWnd* parent, int32_t owner, os::ChosenFile* result, int32_t mode)
    : m_pResult(result), m_nMode(mode) {
  // The template is registered at each construction, ahead of SetTemplate with the same id.
  RegisterFileSelectTemplate();
  cDlgThunk<cFileSelectDlg>::Bind(this);
  SetTemplate(resId, parent, nullptr);
  // The main window, as its procedure last saw it.
  if (HWND main = g_MainWnd.m_hWnd.load()) m_hParent = main;
  m_bOwner = owner;
  SetDlgLayout(0, 0, 100, 100, 640, 480, WS_CAPTION, 0, 0, 0, 0, 0);
}

cFileSelectDlg::~cFileSelectDlg() {
  cDlgThunk<cFileSelectDlg>::Unbind(this);
}

LRESULT cFileSelectDlg::RunFileDialog(WPARAM wParam, LPARAM lParam) {
  // The base initialisation runs first, so m_hWnd exists to be passed below as the file dialog's
  // owner.
  cDlg::OnInitDialog(wParam, lParam);
  UpdateChildren();
  const bool english = g_SysIni.English != 0;
  // The game folder may lie deep: the path is as long as the system takes.
  os::ChosenFile file;
  bool chosen = false;
  if (m_nMode == 0 || m_nMode == 1) {
    const FileMode& m = kOpenModes[m_nMode];
    const std::string filter = MakeFilter(m.description, m.pattern);
    chosen = OpenFileDlg(m_hWnd, file, m.folder, english ? m.titleEnglish : m.title, filter.c_str(), m.extension);
  } else if (m_nMode == 2) {
    char extension[32];
    // With g_DataVersion 833 the extension is "rpl4_833", the description "ReplayFile ( *.rpl4_833
    // )" and the pattern "*.rpl4_833"; snprintf bounds each buffer.
    std::snprintf(extension, sizeof extension, "rpl4_%d", int(g_DataVersion));
    char description[64], pattern[40];
    std::snprintf(description, sizeof description, "ReplayFile ( *.%s )", extension);
    std::snprintf(pattern, sizeof pattern, "*.%s", extension);
    const std::string filter = MakeFilter(description, pattern);
    // The caller's proposed name seeds the save dialog.
    if (m_pResult) file.path = m_pResult->path;
    chosen = SaveFileDlg(m_hWnd, file, kSaveFolder, english ? kSaveTitleEnglish : kSaveTitle, filter.c_str(), extension);
  }
  // A cancel, a failure or a mode outside 0..2 leaves chosen false, so the result is emptied
  // rather than left holding a partial path.
  if (m_pResult) *m_pResult = chosen ? file : os::ChosenFile();
  // The end code, 1 or 0, is the value FileSelectDialog compares with 1.
  EndDlg(chosen ? 1 : 0);
  return 1;
}

LRESULT cFileSelectDlg::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DlgProc(hwnd, msg, wParam, lParam);
}

int32_t FileSelectDialog(int32_t mode, os::ChosenFile& file) {
  // The dialog works on a copy, so file changes only after the dialog returns: it becomes the
  // chosen file or an empty one.
  os::ChosenFile result = file;
  const int32_t chosen =
      RunNewDialog<cFileSelectDlg>(kFileSelectDlgId, &g_MainWndObject, 0, &result, mode) == 1 ? 1 : 0;
  file = chosen ? result : os::ChosenFile();
  return chosen;
}
