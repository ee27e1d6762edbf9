#include "platform/file_dialog.h"

#include <unistd.h>

#include <algorithm>
#include <climits>

#include "platform/dialog.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/text.h"

namespace os {

namespace {

struct FileDialogState {
  const FileDialogRequest* request;
  std::string folder;  // without a trailing separator ("." for the working directory)
  std::string name;    // the proposed name, without its folder
  ChosenFile* chosen;
  std::vector<FoundFile> rows;  // the list's rows, in its order
};
FileDialogState* g_state = nullptr;  // window thread; one file dialog at a time

std::string Join(const std::string& folder, const std::string& name) {
  if (!PathIsRelative(name)) return name;
  return folder == "." ? name : folder + "\\" + name;
}

// A final backslash that is not the trail byte of a double-byte character.
bool EndsWithSeparator(const std::string& s) {
  size_t i = 0, last = std::string::npos;
  while (i < s.size()) {
    last = i;
    i += (IsSjisLead((unsigned char)s[i]) && i + 1 < s.size()) ? 2 : 1;
  }
  return last != std::string::npos && last == s.size() - 1 && s[last] == '\\';
}

// Where the folder part of a path ends: its last separator on a character
// boundary, or npos.
size_t LastSeparator(const std::string& s) {
  size_t last = std::string::npos;
  for (size_t i = 0; i < s.size(); i += (IsSjisLead((unsigned char)s[i]) && i + 1 < s.size()) ? 2 : 1)
    if (s[i] == '\\' || s[i] == '/') last = i;
  return last;
}

// The folder as the system names it, for the dialog to show: its full path
// on disk with '/' between the names (as CP932 text). The folder itself stays
// in the program's form; only what is shown is the host's.
std::string ShownFolder(const std::string& folder) {
  std::string full;
  if (!GetFullPathName(folder, full)) full = folder;
  std::string host = HostPath(full);
  if (host.size() > 1 && host.back() == '/') host.pop_back();  // the working folder itself
  // Name by name, as each lies on disk (some may be CP932 bytes).
  std::string shown;
  for (size_t from = 0; from <= host.size();) {
    const size_t end = std::min(host.find('/', from), host.size());
    shown += DiskNameToCp932(std::string_view(host).substr(from, end - from));
    if (end < host.size()) shown += '/';
    from = end + 1;
  }
  return shown;
}

// What a save's temporary adds to the name: ".tmp" and a process number.
constexpr size_t kTemporaryRoom = 4 + 10;

bool HasExtension(const std::string& name) {
  const size_t separator = LastSeparator(name);
  const size_t dot = name.find_last_of('.');
  return dot != std::string::npos && (separator == std::string::npos || dot > separator);
}

// The row of the list that the name field shows: the row chosen, while the
// field holds its name as listed. Null for a name typed.
const FoundFile* ShownRow(HWND dlg, const std::string& name) {
  const LRESULT sel = SendDlgItemMessage(dlg, kFileDlgList, LB_GETCURSEL, 0, 0);
  if (sel < 0 || size_t(sel) >= g_state->rows.size()) return nullptr;
  const FoundFile& row = g_state->rows[size_t(sel)];
  return row.name == name ? &row : nullptr;
}

// A path on disk relative to the working directory where it lies below it
// (the list of a folder given by its full path names its files so).
std::string BelowWorkingFolder(const std::string& onDisk) {
  char cwd[PATH_MAX];
  if (onDisk.empty() || onDisk[0] != '/' || !::getcwd(cwd, sizeof cwd)) return onDisk;
  const std::string prefix = std::string(cwd) == "/" ? "/" : std::string(cwd) + "/";
  return onDisk.compare(0, prefix.size(), prefix) == 0 ? onDisk.substr(prefix.size()) : onDisk;
}

void Choose(HWND dlg) {
  const FileDialogRequest& rq = *g_state->request;
  // As long as a name the system takes, and a path.
  char buffer[kMaxPathBytes];
  GetDlgItemText(dlg, kFileDlgName, buffer, sizeof buffer);
  std::string name = buffer;
  if (name.empty()) return;
  // A row chosen in the list is that file, by its name on disk: several
  // rows may show the same text.
  const FoundFile* row = ShownRow(dlg, name);
  if (!row && !HasExtension(name) && !rq.defExt.empty() && rq.defExt.find_first_of("*?;") == std::string::npos)
    name += "." + rq.defExt;
  // A name the system cannot take is told here, and the dialog stays: one
  // that names a folder (unless it is a full path, which the person chose
  // as it is), or one longer than a name may be on disk (with room for the
  // temporary that a save writes first).
  if (rq.save) {
    const size_t separator = LastSeparator(name);
    // A row's name on disk, else the UTF-8 of the name typed (after its folder).
    const size_t nameBytes = row ? row->onDisk.size() - (row->onDisk.rfind('/') + 1)
                                 : Cp932ToUtf8(name.substr(separator + 1)).size();
    const char* why = nullptr;
    if (separator != std::string::npos && PathIsRelative(name)) why = "\nファイル名に \\ と / は使えません。";
    else if (nameBytes + kTemporaryRoom > kMaxNameBytes) why = "\nファイル名が長すぎます。";
    if (why) {
      MessageBox(dlg, (name + why).c_str(), rq.title.c_str(), MB_OK | MB_ICONWARNING);
      return;
    }
  }
  std::string path = Join(g_state->folder, name);
  bool exists = row || (GetFileAttributes(path) != INVALID_FILE_ATTRIBUTES && !DirectoryExists(path));
  if (!rq.save && rq.mustExist && !exists) {
    std::string text = name + "\nファイルが見つかりません。";
    MessageBox(dlg, text.c_str(), rq.title.c_str(), MB_OK | MB_ICONWARNING);
    return;
  }
  if (rq.save && exists && rq.overwritePrompt) {
    std::string text = name + " は既に存在します。\n上書きしますか?";
    if (MessageBox(dlg, text.c_str(), rq.title.c_str(), MB_YESNO | MB_ICONWARNING) != IDYES) return;
  }
  // Full, unless the working directory's own path cannot be had (it lies
  // deeper than a path can be): then as the folder names it.
  std::string full;
  if (!GetFullPathName(path, full)) full = path;
  g_state->chosen->path = full;
  g_state->chosen->onDisk = row ? BelowWorkingFolder(row->onDisk) : std::string();
  EndDialog(dlg, 1);
}

LRESULT FileDialogProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
  if (!g_state) return 0;
  const FileDialogRequest& rq = *g_state->request;
  switch (msg) {
    case WM_INITDIALOG: {
      SetDialogCaption(dlg, rq.title.c_str());
      SetDlgItemText(dlg, kFileDlgFolder, ShownFolder(g_state->folder).c_str());
      std::string patterns;
      for (const auto& f : rq.filters) patterns += (patterns.empty() ? "" : ";") + f.second;
      if (patterns.empty()) patterns = "*";
      if (!rq.filters.empty()) SetDlgItemText(dlg, kFileDlgFilter, rq.filters[0].first.c_str());
      g_state->rows = ListMatchingFiles(g_state->folder, patterns);
      for (const FoundFile& row : g_state->rows)
        SendDlgItemMessage(dlg, kFileDlgList, LB_ADDSTRING, 0, LPARAM(row.name.c_str()));
      SetDlgItemText(dlg, kFileDlgName, g_state->name.c_str());
      // The dialog starts in the name field, with the proposed name (a save
      // dialog's) selected, so that a name typed at once replaces it and
      // Enter takes it; Shift+Tab goes to the list.
      SetFocus(GetDlgItem(dlg, kFileDlgName));
      return 0;
    }
    case WM_COMMAND: {
      int id = int(wParam & 0xFFFF), code = int((wParam >> 16) & 0xFFFF);
      if (id == kFileDlgList && (code == LBN_SELCHANGE || code == LBN_DBLCLK)) {
        LRESULT sel = SendDlgItemMessage(dlg, kFileDlgList, LB_GETCURSEL, 0, 0);
        LRESULT len = sel < 0 ? LB_ERR : SendDlgItemMessage(dlg, kFileDlgList, LB_GETTEXTLEN, WPARAM(sel), 0);
        if (len >= 0) {
          std::string name(size_t(len) + 1, '\0');
          SendDlgItemMessage(dlg, kFileDlgList, LB_GETTEXT, WPARAM(sel), LPARAM(name.data()));
          name.resize(size_t(len));
          SetDlgItemText(dlg, kFileDlgName, name.c_str());
          if (code == LBN_DBLCLK) Choose(dlg);
        }
      } else if (id == IDOK) {
        Choose(dlg);
      } else if (id == IDCANCEL) {
        EndDialog(dlg, 0);
      }
      return 1;
    }
    default: return 0;
  }
}

DlgTemplate MakeTemplate(bool save) {
  DlgTemplate t;
  t.id = kFileDlgTemplate;
  t.cx = 280, t.cy = 196;
  t.cancelId = IDCANCEL;
  t.items = {
      {kFileDlgFolder, DlgItemKind::Static, 7, 6, 266, 10, ""},
      {kFileDlgList, DlgItemKind::ListBox, 7, 20, 266, 110, ""},
      {0, DlgItemKind::Static, 7, 138, 50, 10, "ファイル名:"},
      {kFileDlgName, DlgItemKind::Edit, 60, 136, 213, 13, ""},
      {0, DlgItemKind::Static, 7, 156, 50, 10, "種類:"},
      {kFileDlgFilter, DlgItemKind::Static, 60, 156, 213, 10, ""},
      {IDOK, DlgItemKind::DefButton, 163, 174, 52, 15, save ? "保存" : "開く"},
      {IDCANCEL, DlgItemKind::Button, 221, 174, 52, 15, "キャンセル"},
  };
  return t;
}

}  // namespace

bool RunFileDialog(const FileDialogRequest& request, ChosenFile* chosen) {
  if (!chosen || g_state) return false;
  std::string folder = request.initialDir;
  std::string name = request.fileName;
  // A proposed name with a folder opens the dialog in that folder, with the
  // name alone in the name box.
  if (size_t sep = LastSeparator(name); sep != std::string::npos) {
    folder = sep == 0 ? name.substr(0, 1) : name.substr(0, sep);
    name.erase(0, sep + 1);
  }
  while (folder.size() > 1 && EndsWithSeparator(folder)) folder.pop_back();
  if (folder.empty()) folder = ".";
  ChosenFile file;
  FileDialogState state{&request, folder, name, &file, {}};
  g_state = &state;
  LRESULT r = DialogBoxIndirectParam(MakeTemplate(request.save), request.owner, &FileDialogProc, 0);
  g_state = nullptr;
  if (r != 1 || file.path.empty()) return false;
  *chosen = std::move(file);
  return true;
}

bool RunFileDialog(const FileDialogRequest& request, std::string* path) {
  ChosenFile file;
  if (!path || !RunFileDialog(request, &file)) return false;
  *path = file.path;
  return true;
}

}  // namespace os
