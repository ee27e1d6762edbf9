// Optional libraries loaded at run time. The music libraries are found by
// their sonames when the program runs, so that a machine without them plays
// on without music. A test can mark a library absent to take that road.
//
// The modules the game asks for by name ("Vox.dll", the MIDI library) are
// served here: LoadLibrary of such a name loads the shared library behind it
// and GetProcAddress finds the module's entry points by name.
#pragma once
#include <string_view>

namespace os {

// dlopen of a library by soname; null when it is absent or marked absent.
void* OpenSharedLibrary(const char* soname);
void CloseSharedLibrary(void* handle);
// Looks up a symbol; null when missing.
void* SharedLibrarySymbol(void* handle, const char* name);
// A library loaded once and kept for the run. The first call that finds it
// opens it into *handle and calls `bind` to look up its symbols (false: it is
// closed again and the call fails); later calls only check that it is not
// marked absent since. The caller holds its own lock around the call.
bool KeepSharedLibrary(const char* soname, void** handle, bool (*bind)(void* handle));
template <class T>
bool BindSymbol(void* handle, T& slot, const char* name) {
  slot = reinterpret_cast<T>(SharedLibrarySymbol(handle, name));
  return slot != nullptr;
}
// Makes OpenSharedLibrary fail for `soname` (true) or load it again (false).
void SetLibraryAbsent(const char* soname, bool absent);

struct ModuleObject;
using HMODULE = ModuleObject*;

// One entry point of a module.
struct ModuleExport {
  const char* name;
  void* proc;
};
// A module the game can load by file name. `load` brings up what the module
// runs on (false: the module cannot be used); `unload` releases it.
struct ModuleDefinition {
  const char* fileName;
  bool (*load)();
  void (*unload)();
  const ModuleExport* exports;
  int exportCount;
};
// The modules there are (defined beside what they run on).
extern const ModuleDefinition g_VoxModule;
extern const ModuleDefinition g_MidiLibraryModule;

// Loads a module by its file name (any folder, any case); null when unknown or
// when what it runs on is missing. Every load takes a reference.
HMODULE LoadLibrary(std::string_view path);
void* GetProcAddress(HMODULE module, const char* name);
void FreeLibrary(HMODULE module);
// The program's own file, in the system's full form ("\usr\bin\quorvel4").
std::string_view GetModuleFileName();

}  // namespace os
