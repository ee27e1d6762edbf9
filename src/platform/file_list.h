// The files of a folder as a file dialog lists them: each file its own row,
// with its name on disk beside the text shown, in the order a desktop's file
// dialog gives.
#pragma once
#include <string>
#include <string_view>
#include <vector>


namespace os {

// An entry FindFilesOnDisk found: its name as FindFiles gives it, and its
// path on disk byte for byte (the host path, in the spelling of the folder
// that holds it).
struct FoundFile {
  std::string name;
  std::string onDisk;
};
// The entries FindFiles names (files.cpp), each with its path on disk,
// unsorted. A name on disk is found once, from the first spelling of its
// folder that holds it (the one a lookup takes); names on disk that
// FindFiles gives as one (bytes CP932 cannot read, each shown as '?') are
// each found.
std::vector<FoundFile> FindFilesOnDisk(std::string_view pattern, bool wantDirectories = false);

// The files of a folder matching patterns separated by ';' (FindFilesOnDisk:
// every spelling of the folder, a name on disk once), sorted as a desktop's
// file dialog sorts them: the names on disk compared as the characters they
// hold (UTF-8, or CP932 bytes as an archive made on Windows leaves them),
// numbers by their value (r2 before r10, ASCII and full-width digits),
// letters without regard to case in every script that has case (Latin,
// full-width Latin, Greek, Cyrillic ...); names equal so by the text shown,
// then by their bytes on disk, so that the order is the same every time.
// Several rows may show the same text (names whose bytes CP932 cannot read
// show '?'); each names its own file on disk.
std::vector<FoundFile> ListMatchingFiles(const std::string& folder, const std::string& patterns);

}  // namespace os
