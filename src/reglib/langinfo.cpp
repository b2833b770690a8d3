/*
** Locale information from the user's regional settings, the values
** "sLanguage", "sDate" and "sShortdate" of HKEY_CURRENT_USER
** "Control Panel\International".
**
** The date format comes back as seven bytes: the first character of "sDate",
** then the letters D, M and Y in the order day, month and year first appear
** in "sShortdate", with that format's separator between them. A format with
** two different separators, none at all, or without one of the three parts
** has no such description and gives the empty text.
*/
#include <string.h>

#include "reglib/reglib_internal.h"

namespace {

const DWORD kValueSize = 80;
const char* const kInternationalKey = "Control Panel\\International";

/* Builds the date-format text from sDate's first character and sShortdate;
** returns false when the format has no such description. */
bool describeShortDate(char dateSeparator, const char* shortDate, char out[7]) {
  memset(out, 0, 7);
  out[0] = dateSeparator;
  bool seenDay = false, seenMonth = false, seenYear = false;
  char separator = '\0';
  int position = 1;
  for (const char* p = shortDate; *p != '\0'; ++p) {
    bool* seen = nullptr;
    char letter = '\0';
    switch (*p) {
      case 'd': case 'D': seen = &seenDay; letter = 'D'; break;
      case 'm': case 'M': seen = &seenMonth; letter = 'M'; break;
      case 'y': case 'Y': seen = &seenYear; letter = 'Y'; break;
      default:
        if (separator != '\0' && *p != separator) return false;
        separator = *p;
        out[2] = out[4] = separator;
        continue;
    }
    if (!*seen) {
      *seen = true;
      out[position] = letter;
      position += 2;
    }
  }
  return seenDay && seenMonth && seenYear && separator != '\0';
}

}  // namespace

extern "C" char* qsNlLanginfo(int item) {
  /* One answer per thread, valid until that thread's next call. */
  static thread_local char result[kValueSize + 1];
  result[0] = '\0';
  if (item != VLTRREG_LANGINFO_LANGUAGE && item != VLTRREG_LANGINFO_DATE_FORMAT) return result;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kInternationalKey, 0, KEY_ALL_ACCESS, &key) !=
      ERROR_SUCCESS) {
    return result;
  }
  char value[kValueSize];
  if (item == VLTRREG_LANGINFO_LANGUAGE) {
    if (qsRegReadText(key, "sLanguage", value, kValueSize) == ERROR_SUCCESS) {
      memcpy(result, value, strlen(value) + 1);
    }
  } else {
    char shortDate[kValueSize];
    if (qsRegReadText(key, "sDate", value, kValueSize) == ERROR_SUCCESS && value[0] != '\0' &&
        qsRegReadText(key, "sShortdate", shortDate, kValueSize) == ERROR_SUCCESS &&
        shortDate[0] != '\0' && !describeShortDate(value[0], shortDate, result)) {
      result[0] = '\0';
    }
  }
  RegCloseKey(key);
  return result;
}
