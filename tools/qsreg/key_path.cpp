/*
** Key paths of the command line, the root they name, and how registry
** statuses become messages and exit statuses.
*/
#include <stdio.h>
#include <strings.h>

#include "tools/qsreg/qsreg.h"

// Turns the key text of a command into a predefined root and a subkey path, picks the root to work
// on, here or on another machine, and maps registry statuses to a message and an exit status. The
// parsed key feeds both qsregFullName and qsregOpenRoot, so parsing must have succeeded before
// either is called. A failed connection goes through qsregReport and so gets its exit status from
// the same switch as other registry failures.
bool qsregParseKeyPath(const std::string& text, QsRegKeyPath* out) {
  size_t slash = text.find('\\');
  std::string root = text.substr(0, slash);
  if (strcasecmp(root.c_str(), "HKLM") == 0 || strcasecmp(root.c_str(), "HKEY_LOCAL_MACHINE") == 0) {
    out->predefined = HKEY_LOCAL_MACHINE;
    out->rootName = "HKEY_LOCAL_MACHINE";
  } else if (strcasecmp(root.c_str(), "HKCU") == 0 ||
             strcasecmp(root.c_str(), "HKEY_CURRENT_USER") == 0) {
    out->predefined = HKEY_CURRENT_USER;
    out->rootName = "HKEY_CURRENT_USER";
  } else {
    return false;
  }
  // Without a backslash the subkey is empty and the key is the root itself. Trailing backslashes
  // are dropped next, so "HKCU\a\" gives "a", while "HKCU\\a" leaves "\a" and is refused below.
  out->subKey = slash == std::string::npos ? "" : text.substr(slash + 1);
  while (!out->subKey.empty() && out->subKey.back() == '\\') out->subKey.pop_back();
  /* Empty names inside the path are not keys. */
  if (out->subKey.find("\\\\") != std::string::npos || (!out->subKey.empty() && out->subKey[0] == '\\')) {
    return false;
  }
  return true;
}

std::string qsregFullName(const QsRegKeyPath& key) {
  return key.subKey.empty() ? key.rootName : key.rootName + "\\" + key.subKey;
}

int qsregReport(LONG status, const std::string& what) {
  const char* why;
  int exitStatus;
  switch (status) {
    case ERROR_FILE_NOT_FOUND:
      why = "the key or value does not exist";
      exitStatus = QSREG_NOT_FOUND;
      break;
    case ERROR_ACCESS_DENIED:
      why = "access denied (the store cannot be written, or the key has subkeys)";
      exitStatus = QSREG_DENIED;
      break;
    case ERROR_INVALID_PARAMETER:
      why = "invalid key or value name";
      exitStatus = QSREG_USAGE;
      break;
    case RPC_S_SERVER_UNAVAILABLE:
      why = "the machine has no registry store";
      exitStatus = QSREG_FAILED;
      break;
    default:
      why = "the registry store failed";
      exitStatus = QSREG_FAILED;
  }
  fprintf(stderr, "qsreg: %s: %s (status %ld)\n", what.c_str(), why, static_cast<long>(status));
  return exitStatus;
}

int qsregOpenRoot(const QsRegKeyPath& key, const std::string& machine, HKEY* root) {
  *root = key.predefined;
  if (machine.empty()) return QSREG_OK;
  // The connection below names HKEY_LOCAL_MACHINE whatever the key says, so without this check a
  // current-user key would be worked on under the wrong root.
  if (key.predefined != HKEY_LOCAL_MACHINE) {
    fprintf(stderr, "qsreg: only HKEY_LOCAL_MACHINE can be reached on another machine\n");
    return QSREG_USAGE;
  }
  LONG status = RegConnectRegistryA(machine.c_str(), HKEY_LOCAL_MACHINE, root);
  return status == ERROR_SUCCESS ? QSREG_OK : qsregReport(status, "connecting to " + machine);
}
