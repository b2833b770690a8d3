// IPC object names under the configurable prefix.
#include "ipc_name.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Leaving out '/' keeps the leading slash the only one in a built name.
bool qsPrefixUsable(const char* p) {
  size_t n = std::strlen(p);
  if (n == 0 || n > 64) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = p[i];
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

extern "C" const char* qsIpcPrefix(void) {
  const char* p = std::getenv("QS_IPC_PREFIX");
  // This points into the environment, so a later change to the variable may invalidate it.
  if (p != nullptr && qsPrefixUsable(p)) return p;
  return "qs";
}

extern "C" int qsIpcName(const char* name, char* out, size_t outSize) {
  if (name == nullptr || *name == '\0' || std::strchr(name, '/') != nullptr || out == nullptr) return 0;
  int n = std::snprintf(out, outSize, "/%s.%s", qsIpcPrefix(), name);
  // snprintf returns the full length without the terminator: "/qs.a" gives 5, so outSize 5 fails,
  // leaving a cut name in out, and 6 succeeds.
  return (n > 0 && static_cast<size_t>(n) < outSize) ? 1 : 0;
}
