/*
 * Loads optional shared libraries by soname and serves the game's named modules. A set of sonames
 * marked absent, under its own lock, makes OpenSharedLibrary fail so that a test can take the road
 * without a library, and KeepSharedLibrary builds on it to keep one handle per library for the
 * run. Modules are a fixed list of objects made once and never freed. LoadLibrary matches a module
 * by file name, runs its load on the first reference, and FreeLibrary runs its unload when the
 * count falls to zero; GetProcAddress answers only while a reference is held.
 */
#include "platform/modules.h"

#include <dlfcn.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/ending.h"

namespace os {

namespace {
std::mutex g_modulesMutex;
std::mutex g_absentMutex;
std::set<std::string>& AbsentLibraries() {
  // Allocated and never deleted, so the set stays usable during static destruction.
  static auto* absent = new std::set<std::string>;
  return *absent;
}
}  // namespace

struct ModuleObject {
  const ModuleDefinition* definition;
  int references;
};

void* OpenSharedLibrary(const char* soname) {
  {
    std::lock_guard<std::mutex> lock(g_absentMutex);
    if (AbsentLibraries().count(soname)) return nullptr;
  }
  // Loaded anew (not only a reference more): its end work comes after the
  // exit hook's.
  void* loaded = dlopen(soname, RTLD_NOW | RTLD_NOLOAD);
  if (loaded) dlclose(loaded);
  void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (handle && !loaded) internal::RenewExitHook();
  return handle;
}

void CloseSharedLibrary(void* handle) {
  if (handle) dlclose(handle);
}

void* SharedLibrarySymbol(void* handle, const char* name) { return handle ? dlsym(handle, name) : nullptr; }

bool KeepSharedLibrary(const char* soname, void** handle, bool (*bind)(void* handle)) {
  void* probe = OpenSharedLibrary(soname);
  if (!probe) return false;  // absent, or marked absent by a test
  if (*handle) {
    CloseSharedLibrary(probe);  // only a reference more of the one kept
    return true;
  }
  if (!bind(probe)) {
    CloseSharedLibrary(probe);
    return false;
  }
  *handle = probe;
  return true;
}

void SetLibraryAbsent(const char* soname, bool absent) {
  std::lock_guard<std::mutex> lock(g_absentMutex);
  if (absent) AbsentLibraries().insert(soname);
  else AbsentLibraries().erase(soname);
}

namespace {
// One object per module, kept for the process; its reference count says
// whether it is loaded.
std::vector<ModuleObject*>& Loaded() {
  static auto* loaded = new std::vector<ModuleObject*>{new ModuleObject{&g_VoxModule, 0},
                                                       new ModuleObject{&g_MidiLibraryModule, 0}};
  return *loaded;
}
}  // namespace

HMODULE LoadLibrary(std::string_view path) {
  size_t sep = path.find_last_of("\\/");
  // The folder is cut at the last slash or backslash: "C:\game\VOX.DLL" gives "VOX.DLL", compared
  // with fileName ignoring case.
  std::string name(sep == std::string_view::npos ? path : path.substr(sep + 1));
  ModuleObject* object = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_modulesMutex);
    for (ModuleObject* m : Loaded())
      if (strcasecmp(m->definition->fileName, name.c_str()) == 0) object = m;
  }
  if (!object) return nullptr;
  // The lock is taken again, so load runs under g_modulesMutex; a failed load leaves references at
  // 0 and returns null.
  std::lock_guard<std::mutex> lock(g_modulesMutex);
  // A module's load and unload take no module lock of their own.
  if (object->references == 0 && !object->definition->load()) return nullptr;
  ++object->references;
  return object;
}

void* GetProcAddress(HMODULE module, const char* name) {
  std::lock_guard<std::mutex> lock(g_modulesMutex);
  if (!module || module->references <= 0) return nullptr;
  const ModuleDefinition* d = module->definition;
  for (int i = 0; i < d->exportCount; ++i)
    if (std::string_view(d->exports[i].name) == name) return d->exports[i].proc;
  return nullptr;
}

void FreeLibrary(HMODULE module) {
  std::lock_guard<std::mutex> lock(g_modulesMutex);
  if (!module || module->references <= 0) return;
  // A handle already at zero is ignored, so a surplus FreeLibrary does nothing and unload runs
  // once per load.
  if (--module->references == 0) module->definition->unload();
}

std::string_view GetModuleFileName() {
  static const std::string path = [] {
    char buf[4096];
    // readlink writes no terminator, so the string is built from the returned length n; the path
    // is worked out once, and slashes become backslashes.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string p = n > 0 ? std::string(buf, size_t(n)) : std::string("/quorvel4");
    std::replace(p.begin(), p.end(), '/', '\\');
    return p;
  }();
  return path;
}

}  // namespace os
