// The single instance and the link to the editor.
//
// A named mutex is a lock file "quorvel4-<name>.lock" under $XDG_RUNTIME_DIR
// (or /tmp). Every process holding the mutex keeps a shared lock on it; the
// first one also writes its process id into it. "Already exists" means that
// another process holds it, and stays true for a third copy while the second
// one holds it.
//
// A findable window is a Unix datagram socket under the same folder named
// "<class>#<title>#<process id>" (UTF-8; a "/" in the title is written "_"):
// FindWindow looks for it by class and title, and WM_COPYDATA sent to it is
// one datagram: uint32 dwData, uint32 cbData, then cbData bytes (little
// endian). The editor's window is such a socket of class "Quorvel4_Editor".
#pragma once
#include <string>

#include "platform/types.h"

namespace os {

struct COPYDATASTRUCT {
  uintptr_t dwData;
  DWORD cbData;
  const void* lpData;
};

struct NamedMutex;
// Null when the lock file cannot be made; *alreadyExists tells whether
// another process holds the mutex.
NamedMutex* CreateNamedMutex(const char* name, bool* alreadyExists);
// Releases and closes it (null: nothing).
void CloseNamedMutex(NamedMutex* mutex);

// The folder of lock files and window sockets.
std::string RuntimeFolder();

// A window of this or another process by class and title (null title: any).
HWND FindWindow(const char* className, const char* title);
// The process that owns a window; 0 for an unknown window.
int GetWindowProcessId(HWND hwnd);
int GetCurrentProcessId();

// Another process, opened to end it: null when it does not exist or may not
// be signalled by us.
struct Process;
Process* OpenProcess(int pid);
bool TerminateProcess(Process* process);
// True once the process has ended, within `ms` milliseconds.
bool WaitForProcess(Process* process, DWORD ms);
void CloseProcess(Process* process);

// The show command the program was started with: QUORVEL4_SHOW, else 1.
int GetStartupShowCommand();

}  // namespace os
