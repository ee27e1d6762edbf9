// The open and save dialogs: a dialog of the host that lists the files of a
// folder matching a filter and takes a name. Texts and paths are CP932 in
// the system's form; the working directory never changes.
#pragma once
#include <string>
#include <utility>
#include <vector>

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

// Runs the dialog; true with the chosen file's full path (relative to the
// working directory when the working directory's own path cannot be had).
bool RunFileDialog(const FileDialogRequest& request, std::string* path);

// The names of a folder matching patterns separated by ';', each once, sorted
// as a desktop's file dialog sorts them: letters without regard to case (the
// double-byte Latin letters too), names that differ only so in byte order.
std::vector<std::string> ListMatchingFiles(const std::string& folder, const std::string& patterns);

}  // namespace os
