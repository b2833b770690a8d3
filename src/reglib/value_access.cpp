/*
** The value access rules every function of the library follows, and the
** opening of the library's keys.
**
** Reading: a missing value, or a key deleted under the caller, reads as the
** empty text with status 0; a value that does not fit empties the buffer and
** gives 234; any other registry status is passed on. A text read is always
** NUL-terminated inside the buffer, even when its writer left the NUL out.
** Writing: a non-empty text is stored as REG_SZ with its NUL; an empty text
** deletes the value, and deleting a missing value is no failure.
*/
#include <string.h>

#include <string>

#include "reglib/reglib_internal.h"

LONG qsRegOpenPath(HKEY root, const char* path, QsRegAccess access, HKEY* key) {
  *key = nullptr;
  if (access == QS_REG_CREATE) {
    char cls[] = QS_REG_KEY_CLASS;
    DWORD disposition = 0;
    return RegCreateKeyExA(root, path, 0, cls, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                           key, &disposition);
  }
  return RegOpenKeyExA(root, path, 0, access == QS_REG_OPEN_READ ? KEY_READ : KEY_ALL_ACCESS,
                       key);
}

LONG qsRegOpenLibraryKey(HKEY root, int keyCode, QsRegAccess access, HKEY* key) {
  std::string path = std::string(qsRegValueName(1)) + "\\" + qsRegValueName(2) + "\\";
  switch (keyCode) {
    case VLTRREG_KEY_ENVIRONMENT:
      path += "Qestra\\CurrentVersion\\Environment";
      break;
    case VLTRREG_KEY_SQLHOSTS:
      path += "SQLHOSTS";
      break;
    case VLTRREG_KEY_OSAHOSTS:
      path += "OSAHOSTS";
      break;
    default: {
      const char* name = keyCode > 0 ? qsRegValueName(static_cast<UINT>(keyCode)) : nullptr;
      if (name == nullptr) return VLTRREG_NO_KEY;
      path += name;
    }
  }
  return qsRegOpenPath(root, path.c_str(), access, key) == ERROR_SUCCESS ? VLTRREG_OK
                                                                         : VLTRREG_NO_KEY;
}

LONG qsRegReadTextSized(HKEY key, const char* name, char* buffer, DWORD* size) {
  DWORD capacity = buffer != nullptr ? *size : 0;
  DWORD got = capacity;
  LONG status = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<LPBYTE>(buffer),
                                 &got);
  if (status == ERROR_FILE_NOT_FOUND || status == ERROR_BADKEY) {
    if (capacity != 0) buffer[0] = '\0';
    *size = 0;
    return ERROR_SUCCESS;
  }
  if (status == ERROR_MORE_DATA) {
    if (capacity != 0) buffer[0] = '\0';
    *size = got;
    return status;
  }
  if (status != ERROR_SUCCESS) return status;
  if (buffer == nullptr) {
    *size = got;
    return ERROR_SUCCESS;
  }
  if (got == 0 || buffer[got - 1] != '\0') {
    /* Stored without its NUL: add one when there is room. */
    if (got >= capacity) {
      if (capacity != 0) buffer[0] = '\0';
      *size = got + 1;
      return ERROR_MORE_DATA;
    }
    buffer[got++] = '\0';
  }
  *size = got;
  return ERROR_SUCCESS;
}

LONG qsRegReadText(HKEY key, const char* name, char* buffer, DWORD size) {
  return qsRegReadTextSized(key, name, buffer, &size);
}

LONG qsRegWriteText(HKEY key, const char* name, const char* text) {
  if (text == nullptr || text[0] == '\0') {
    LONG status = RegDeleteValueA(key, name);
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
  }
  return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                        static_cast<DWORD>(strlen(text) + 1));
}

LONG qsRegWriteField(HKEY key, const char* name, const char* field, DWORD size) {
  size_t len = size > 0 ? strnlen(field, size - 1) : 0;
  return qsRegWriteText(key, name, std::string(field, len).c_str());
}
