// The open and save dialogs: a dialog of the host that lists the files of a
// folder matching a filter and takes a name. Texts and paths are CP932 in
// the system's form; the working directory never changes.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "platform/chosen_file.h"
#include "platform/file_list.h"
#include "platform/types.h"

namespace os {

struct FileDialogRequest {
  HWND owner = nullptr;
  std::string title;
  std::string initialDir;  // relative to the working directory, or full
  std::vector<std::pair<std::string, std::string>> filters;  // description, patterns separated by ';'
  std::string defExt;      // added to a name without an extension (unless it holds a wildcard)
  std::string fileName;    // proposed name
  bool save = false;
  bool mustExist = false;        // open: only an existing file is taken
  bool overwritePrompt = false;  // save: ask before replacing a file
};

// Ids of the file dialog's items.
constexpr int kFileDlgFolder = 1090;
constexpr int kFileDlgList = 1120;
constexpr int kFileDlgName = 1152;
constexpr int kFileDlgFilter = 1136;
constexpr int kFileDlgTemplate = 1500;

// Runs the dialog; true with the chosen file: its full path (relative to the
// working directory when the working directory's own path cannot be had)
// and, for a row of the list, its path on disk. The row chosen is the one
// the name field shows (chosen in the list, and its name not changed since).
// A name typed as a full path names a file anywhere, the save dialog's too;
// a name typed bare names one in the dialog's folder.
bool RunFileDialog(const FileDialogRequest& request, ChosenFile* chosen);
// The same, giving the full path only.
bool RunFileDialog(const FileDialogRequest& request, std::string* path);

}  // namespace os
