// Message texts by number and the datetime and date conversions.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/esql/esql.h"

namespace {

// One row of the table that qsSqlMessageText searches from the top by number.
struct QsSqlMessage {
  int code;
  const char* text;  // a format with at most one %s: the error parameter
};

// Entries without %s belong to codes that carry no parameter. 0 and QS_SQL_NOT_FOUND have no
// entry, so asking for their text gives -1.
const QsSqlMessage kMessages[] = {
    {QS_SQL_NO_LOGGING, "Isolation cannot be set: database %s has no transaction log."},
    {QS_SQL_NO_SERVER_NAME, "No server to connect to: VELTRANOSERVER is not set."},
    {QS_SQL_NO_SQLHOSTS_ENTRY, "Server %s has no SQL hosts entry."},
    {QS_SQL_UNKNOWN_PROTOCOL, "Unknown network protocol %s in the SQL hosts entry."},
    {QS_SQL_SERVER_NOT_RUNNING, "Server %s is not running."},
    {QS_SQL_NO_DATA_DIRECTORY, "The SQL hosts entry of server %s names no data directory (datadir=PATH)."},
    {QS_SQL_NOT_CONNECTED, "Not connected to a server."},
    {QS_SQL_SQLHOSTS_TOO_LONG,
     "A value of the SQL hosts entry of server %s is too long for its field (HOST, SERVICE and PROTOCOL hold 18 "
     "characters, OPTIONS 255)."},
    {QS_SQL_SERVER_NAME_TOO_LONG, "Server name %s is longer than 18 characters: no SQL hosts entry can name it."},
    {QS_SQL_ALREADY_CONNECTED, "Already connected to server %s."},
    {QS_SQL_BAD_DATABASE_NAME, "'%s' is not a database name."},
    {QS_SQL_DATABASE_NOT_FOUND, "Database %s not found."},
    {QS_SQL_DATABASE_OPEN_FAILED, "Cannot open database %s."},
    {QS_SQL_NO_CURRENT_DATABASE, "No current database."},
    {QS_SQL_CURSOR_NOT_DECLARED, "Cursor %s is not declared."},
    {QS_SQL_CURSOR_DECLARED, "Cursor %s is already declared."},
    {QS_SQL_CURSOR_NOT_OPEN, "Cursor %s is not open."},
    {QS_SQL_STATEMENT_FAILED, "Cannot run the statement: %s."},
    {QS_SQL_SELECT_LIST_MISMATCH, "The statement does not match its host variables: %s."},
    {QS_SQL_FETCH_FAILED, "Cannot read a row: %s."},
    {QS_SQL_TOO_MANY_HOST_VARIABLES, "Too many host variables."},
    {QS_SQL_BAD_VALUE, "A value of the row cannot be converted: %s."},
    {QS_SQL_NO_MEMORY, "Out of memory."},
    {QS_SQL_BAD_DATETIME, "Not a datetime year to second."},
    {QS_SQL_BAD_DATE, "Not a date."},
};

// Day number of the civil date, counted from 1970-01-01, and back.
long qsDaysFromCivil(long y, long m, long d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // comes last in its year.
  y -= m <= 2;
  // Division truncates toward zero; the shift by 399 makes it round down for negative years, so
  // yoe stays in 0..399.
  long era = (y >= 0 ? y : y - 399) / 400;
  long yoe = y - era * 400;
  // Days since 1 March: the months before April, May and June add 31, 61 and 92.
  long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // A 400-year era has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
  // 2000-03-01 gives era 5 and doe 0: 730485 - 719468 = 11017.
  return era * 146097 + doe - 719468;
}

void qsCivilFromDays(long z, long* y, long* m, long* d) {
  z += 719468;
  long era = (z >= 0 ? z : z - 146096) / 146097;
  long doe = z - era * 146097;
  // The leap days are taken out before dividing by 365. For doe 1460, a 29 February, 1459 / 365
  // gives year 3 and leaves doy 365; uncorrected it would give year 4.
  long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Month counted from March as 0, so 10 and 11 are January and February, which the year below
  // adds one for.
  long mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp + (mp < 10 ? 3 : -9);
  *y = yoe + era * 400 + (*m <= 2);
}

// Day 0 of the catalog's day numbers, 1899-12-31, from 1970-01-01.
const long kDayZero = -25568;

}  // namespace

extern "C" int qsSqlMessageText(int number, char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return -1;
  for (const QsSqlMessage& m : kMessages) {
    if (m.code != number) continue;
    // Copied through "%s" so that the placeholder in the text reaches the caller unfilled.
    snprintf(buffer, size, "%s", m.text);
    return 0;
  }
  // ISAM errors are the system's error numbers; their text has no
  // conversions of its own, so every '%' is written as "%%".
  if (number > 0 && number < 4096 && number != QS_SQL_NOT_FOUND) {
    char text[200];
    snprintf(text, sizeof text, "System error %d: %s.", number, strerror(number));
    size_t out = 0;
    // Each pass keeps room for a doubled '%' and the NUL, so a short buffer never ends in half of
    // a "%%".
    for (const char* p = text; *p != '\0' && out + 2 < size; p++) {
      if (*p == '%') buffer[out++] = '%';
      buffer[out++] = *p;
    }
    buffer[out] = '\0';
    return 0;
  }
  buffer[0] = '\0';
  return -1;
}

extern "C" int qsSqlDtToAsc(const QsSqlDatetime* value, char* out) {
  if (value == nullptr || out == nullptr) return QS_SQL_BAD_DATETIME;
  int y, mo, d, h, mi, s, used = 0;
  // %n is not counted in sscanf's result, and used is read only after all six fields matched.
  // Trailing text such as a fraction of a second is refused.
  if (sscanf(value->value, "%4d-%2d-%2d %2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &used) != 6 ||
      value->value[used] != '\0')
    return QS_SQL_BAD_DATETIME;
  if (y < 1 || y > 9999 || mo < 1 || mo > 12 || d < 1 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59)
    return QS_SQL_BAD_DATETIME;
  long cy, cm, cd;
  // No upper limit for the day was tested above; the round trip finds it. 2001-02-30 comes back as
  // 2001-03-02 and differs.
  qsCivilFromDays(qsDaysFromCivil(y, mo, d), &cy, &cm, &cd);
  if (cy != y || cm != mo || cd != d) return QS_SQL_BAD_DATETIME;  // 2001-02-30 and the like
  char text[64];  // the fields are checked above: the text has 19 characters
  snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
  memcpy(out, text, 19);
  out[19] = '\0';
  return 0;
}

extern "C" int qsSqlDateToAsc(int32_t day, char* out) {
  if (out == nullptr) return QS_SQL_BAD_DATE;
  long y, m, d;
  // Day 1 becomes -25567, which is 1900-01-01.
  qsCivilFromDays(kDayZero + day, &y, &m, &d);
  if (y < 1 || y > 9999) return QS_SQL_BAD_DATE;
  // DBDATE: D, M and Y4 or Y2 in the wanted order, then the separator.
  const char* format = getenv("DBDATE");
  // These defaults stay unless the whole of DBDATE is valid; a bad format is ignored, not
  // reported.
  char order[3] = {'M', 'D', 'Y'};
  int yearDigits = 4;
  char separator = '/';
  if (format != nullptr && format[0] != '\0') {
    char o[3];
    int n = 0, digits = 4;
    const char* p = format;
    bool ok = true;
    while (*p != '\0' && n < 3 && ok) {
      char c = static_cast<char>(*p == 'd' || *p == 'm' || *p == 'y' ? *p - 32 : *p);
      if (c != 'D' && c != 'M' && c != 'Y') {
        ok = false;
        break;
      }
      o[n++] = c;
      p++;
      if (c == 'Y' && (*p == '4' || *p == '2')) digits = *p++ - '0';
    }
    // n is tested first because o is filled only up to n. A repeated letter, as in "MMY4", is
    // refused.
    bool distinct = n == 3 && o[0] != o[1] && o[0] != o[2] && o[1] != o[2];
    if (ok && distinct && (p[0] == '\0' || p[1] == '\0')) {
      memcpy(order, o, sizeof order);
      yearDigits = digits;
      // A '0' means no separator, a missing one means '/'. For 23 September 1997, "Y4MD-" gives
      // 1997-09-23, "DMY2." 23.09.97 and "Y4MD0" 19970923.
      separator = p[0] == '0' ? '\0' : p[0] != '\0' ? p[0] : '/';
    }
  }
  // w moves on by the count sprintf returns. The longest result is 10 characters and the NUL,
  // which relies on the year check above.
  char* w = out;
  for (int i = 0; i < 3; i++) {
    if (i > 0 && separator != '\0') *w++ = separator;
    if (order[i] == 'D') w += sprintf(w, "%02ld", d);
    else if (order[i] == 'M') w += sprintf(w, "%02ld", m);
    else w += yearDigits == 2 ? sprintf(w, "%02ld", y % 100) : sprintf(w, "%04ld", y);
  }
  *w = '\0';
  return 0;
}
