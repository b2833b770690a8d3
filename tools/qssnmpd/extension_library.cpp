// Loading the extension agent library and running its start-up calls.
#include "extension_library.h"

#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host_log.h"
#include "platform/kobj/kobj.h"

namespace {

// The library hands out views until FALSE; a library that never stops is
// faulty, and this bound keeps the host from looping on it.
const int maxViews = 64;

std::string programDirectory() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  path[n] = '\0';
  std::string s(path);
  size_t slash = s.rfind('/');
  return slash == std::string::npos ? "." : s.substr(0, slash);
}

bool fileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

template <typename T>
bool resolve(void* module, const char* name, T* out, std::string* error) {
  dlerror();
  void* symbol = dlsym(module, name);
  if (symbol == nullptr) {
    const char* why = dlerror();
    *error = std::string("the library does not export ") + name + (why ? std::string(": ") + why : "");
    return false;
  }
  *out = reinterpret_cast<T>(symbol);
  return true;
}

}  // namespace

std::string qsDottedOid(const UINT* ids, size_t length) {
  std::string text;
  for (size_t i = 0; i < length; ++i) {
    if (i) text += '.';
    text += std::to_string(ids[i]);
  }
  return text;
}

std::string qsDefaultLibraryPath(void) {
  std::string dir = programDirectory();
  // A build tree, then an installation (its own directory), then ../lib.
  const std::string candidates[] = {dir + "/libqssnmp.so", dir + "/../lib/qssnmp/libqssnmp.so",
                                    dir + "/../lib/libqssnmp.so"};
  for (const std::string& path : candidates)
    if (fileExists(path)) return path;
  return candidates[0];
}

bool qsLoadExtensionLibrary(const std::string& path, ExtensionLibrary* library, std::string* error) {
  // RTLD_LOCAL: the library's symbols (its own copies of the platform
  // layers) must never stand in for the host's, nor the other way round.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* why = dlerror();
    *error = "cannot load " + path + ": " + (why ? why : "unknown error");
    return false;
  }
  if (!resolve(module, "SnmpExtensionInit", &library->init, error) ||
      !resolve(module, "SnmpExtensionInitEx", &library->initEx, error) ||
      !resolve(module, "SnmpExtensionQuery", &library->query, error) ||
      !resolve(module, "SnmpExtensionTrap", &library->trap, error)) {
    *error = path + ": " + *error;
    dlclose(module);
    return false;
  }
  // Not every extension library has it: optional.
  library->holdLogOpen = reinterpret_cast<void (*)(int)>(dlsym(module, "qsTraceHoldOpen"));
  library->module = module;
  return true;
}

// The modes of the library's qsTraceHoldOpen.
enum { kLogOpen = 0, kLogHold = 1, kLogToStderr = 2 };

void qsHoldLibraryLog(const ExtensionLibrary& library) {
  if (library.holdLogOpen != nullptr) library.holdLogOpen(kLogHold);
}

void qsOpenLibraryLog(const ExtensionLibrary& library) {
  if (library.holdLogOpen != nullptr) library.holdLogOpen(kLogOpen);
}

void qsAbandonLibraryLog(const ExtensionLibrary& library) {
  if (library.holdLogOpen != nullptr) library.holdLogOpen(kLogToStderr);
}

bool qsStartExtension(ExtensionLibrary* library, std::string* error) {
  AsnObjectIdentifier view = {0, nullptr};
  HANDLE trapEvent = nullptr;
  DWORD timeZero = GetTickCount();
  if (!library->init(timeZero, &trapEvent, &view)) {
    *error = "SnmpExtensionInit refused to start (see the agent's log in its LOGDIR)";
    return false;
  }
  library->trapEvent = trapEvent;
  // The views are the library's static storage: copied, never freed.
  for (int n = 0; n < maxViews; ++n) {
    if (view.idLength > 0 && view.ids != nullptr) {
      library->views.emplace_back(view.ids, view.ids + view.idLength);
      qsHostLog(HOST_LOG_INFO, "view %zu: %s", library->views.size(),
                qsDottedOid(view.ids, view.idLength).c_str());
    } else {
      qsHostLog(HOST_LOG_WARN, "the library handed out an empty view; ignored");
    }
    view = {0, nullptr};
    if (!library->initEx(&view)) break;
    if (n + 1 == maxViews) qsHostLog(HOST_LOG_WARN, "more than %d views; the rest are ignored", maxViews);
  }
  if (library->views.empty()) {
    *error = "the library handed out no view";
    return false;
  }
  return true;
}
