/*
** Other machines' registries. A machine is reachable when the machines
** directory holds its store as "<machine>.db"; this machine's own names
** lead to the local stores. A machine name is a host name and nothing else,
** so it can never lead the path out of the machines directory.
*/
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/os/host_name.h"
#include "platform/registry/store.h"

namespace {

bool isHostNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '-' || c == '_' || c == '.';
}

bool isUsableHostName(const std::string& name) {
  if (name.empty() || name.size() > 253 || name[0] == '.' || name[0] == '-') return false;
  for (char c : name) {
    if (!isHostNameChar(c)) return false;
  }
  return name.find("..") == std::string::npos;
}

/* Same name, or same first label of either when one is a short name. */
bool sameHost(const std::string& a, const char* b) {
  if (b == nullptr || b[0] == '\0') return false;
  if (strcasecmp(a.c_str(), b) == 0) return true;
  std::string sa = a.substr(0, a.find('.'));
  std::string sb(b);
  sb = sb.substr(0, sb.find('.'));
  bool aShort = sa.size() == a.size();
  bool bShort = sb.size() == strlen(b);
  return (aShort || bShort) && strcasecmp(sa.c_str(), sb.c_str()) == 0;
}

bool isLocalHost(const std::string& name) {
  if (strcasecmp(name.c_str(), "localhost") == 0) return true;
  char host[256];
  if (gethostname(host, sizeof host) == 0) {
    host[sizeof host - 1] = '\0';
    if (sameHost(name, host)) return true;
  }
  char configured[256];
  return qsGetHostName(configured, sizeof configured) == 0 && sameHost(name, configured);
}

bool fileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

extern "C" LONG RegConnectRegistryA(LPCSTR lpMachineName, HKEY hKey, PHKEY phkResult) {
  if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  if (hKey != HKEY_LOCAL_MACHINE && hKey != HKEY_CURRENT_USER) return ERROR_INVALID_HANDLE;
  std::string name = lpMachineName != nullptr ? lpMachineName : "";
  if (name.compare(0, 2, "\\\\") == 0) name.erase(0, 2);

  QsRegRef ref;
  if (name.empty() || isLocalHost(name)) {
    LONG status = qsRegAcquire(hKey, &ref);
    if (status != ERROR_SUCCESS) return status;
    *phkResult = qsRegNewHandle(ref.store, QS_REG_ROOT_ID, KEY_ALL_ACCESS);
    qsRegRelease(&ref);
    return ERROR_SUCCESS;
  }
  if (hKey != HKEY_LOCAL_MACHINE) return ERROR_INVALID_PARAMETER;
  if (!isUsableHostName(name)) return RPC_S_SERVER_UNAVAILABLE;

  std::string dir = qsRegMachinesDirectory();
  std::string path = dir + "/" + name + ".db";
  if (!fileExists(path)) {
    std::string lower = name;
    for (char& c : lower) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    path = dir + "/" + lower + ".db";
    if (!fileExists(path)) return RPC_S_SERVER_UNAVAILABLE;
  }
  QsRegStore* store = nullptr;
  LONG status = qsRegOpenStore(path.c_str(), false, 0644, &store);
  if (status != ERROR_SUCCESS) return status;
  *phkResult = qsRegNewHandle(store, QS_REG_ROOT_ID, KEY_ALL_ACCESS);
  qsRegUnrefStore(store);
  return ERROR_SUCCESS;
}
