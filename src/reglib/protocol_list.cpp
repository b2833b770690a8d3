/*
** The user's protocol list: PROTOCOLLIST below the netrc key of
** HKEY_CURRENT_USER, the names joined by ';'. Callers see it as names laid
** one after another, each NUL-terminated.
*/
#include <string.h>

#include <vector>

#include "reglib/reglib_internal.h"

extern "C" LONG VltrRegProtocolEnum(int mode, char* buffer, DWORD* size, DWORD* count) {
  if ((mode != VLTRREG_READ && mode != VLTRREG_WRITE) || size == nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  if (mode == VLTRREG_WRITE && (buffer == nullptr || count == nullptr)) {
    return ERROR_INVALID_PARAMETER;
  }
  HKEY netrc = nullptr;
  if (qsRegOpenLibraryKey(HKEY_CURRENT_USER, VLTRREG_KEY_NETRC,
                          mode == VLTRREG_READ ? QS_REG_OPEN_READ : QS_REG_CREATE,
                          &netrc) != VLTRREG_OK) {
    return VLTRREG_NO_KEY;
  }
  const char* name = qsRegValueName(QS_ID_PROTOCOLLIST);
  LONG status;
  if (mode == VLTRREG_READ) {
    if (count != nullptr) *count = 0;
    if (buffer == nullptr) *size = 0;
    status = qsRegReadTextSized(netrc, name, buffer, size);
    if (status == ERROR_SUCCESS && buffer != nullptr) {
      size_t len = *size != 0 ? strnlen(buffer, *size) : 0;
      for (size_t i = 0; i < len; ++i) {
        if (buffer[i] == ';') {
          buffer[i] = '\0';
          if (count != nullptr) ++*count;
        }
      }
    }
  } else {
    /* Join the names in place, write, and split them again. */
    std::vector<char*> joints;
    char* p = buffer;
    for (DWORD i = 0; i < *count; ++i) {
      p += strlen(p);
      joints.push_back(p);
      *p++ = ';';
    }
    status = qsRegWriteText(netrc, name, buffer);
    for (char* joint : joints) *joint = '\0';
  }
  RegCloseKey(netrc);
  return status;
}
