/*
** The client environment in the registry: the environment record as a
** whole (VltrRegEnv), one value (VltrRegGetEnv), every value as a list
** (VltrRegGetEnvEnum) and "name=value" texts (VltrRegSetEnv), all on the
** environment key below the root the caller gives.
*/
#include <stdlib.h>
#include <string.h>

#include "reglib/reglib_internal.h"

namespace {

// TEXT fields are copied as they stand. DELIMIDENT is read as text but written as one lower-case
// character, and LOCALES uses neither offset nor size.
enum FieldKind { TEXT, ONE_CHAR, DELIMIDENT, LOCALES };

struct EnvField {
  UINT id;
  size_t offset;
  DWORD size; /* buffer size when reading; texts of size - 1 when writing */
  FieldKind kind;
};

// The size is given by hand, not taken from the member, so it must not exceed the member's array
// when either is changed.
#define QS_FIELD(id, member, size) {id, offsetof(VltrEnvRecord, member), size, TEXT}

/* The record's fields in the order they are transferred; a read or write
** stops at the first that fails. */
const EnvField kEnvFields[] = {
    QS_FIELD(QS_ID_VELTRANOSERVER, veltranoServer, 19),
    QS_FIELD(QS_ID_DBPATH, dbPath, 129),
    QS_FIELD(QS_ID_DBDATE, dbDate, 6),
    QS_FIELD(QS_ID_DBMONEY, dbMoney, 19),
    QS_FIELD(QS_ID_DBTEMP, dbTemp, 81),
    QS_FIELD(QS_ID_DBTIME, dbTime, 81),
    QS_FIELD(QS_ID_DBLANG, dbLang, 19),
    {QS_ID_DBANSIWARN, offsetof(VltrEnvRecord, dbAnsiWarn), 1, ONE_CHAR},
    {QS_ID_DELIMIDENT, offsetof(VltrEnvRecord, delimIdent), 5, DELIMIDENT},
    QS_FIELD(QS_ID_GL_DATE, glDate, 129),
    QS_FIELD(QS_ID_GL_DATETIME, glDateTime, 129),
    QS_FIELD(QS_ID_VELTRANODIR, veltranoDir, 255),
    {QS_ID_CLIENT_LOCALE, 0, 0, LOCALES}, /* CLIENT_LOCALE, then DB_LOCALE */
    QS_FIELD(QS_ID_DBNLS, dbNls, 3),
    QS_FIELD(QS_ID_COLLCHAR, collChar, 3),
    QS_FIELD(QS_ID_LC_COLLATE, lcCollate, 81),
    QS_FIELD(QS_ID_LANG, lang, 81),
    QS_FIELD(QS_ID_LC_CTYPE, lcCtype, 81),
    QS_FIELD(QS_ID_LC_MONETARY, lcMonetary, 81),
    QS_FIELD(QS_ID_LC_NUMERIC, lcNumeric, 81),
    QS_FIELD(QS_ID_LC_TIME, lcTime, 81),
    QS_FIELD(QS_ID_CONRETRY, conRetry, 4),
    QS_FIELD(QS_ID_CONTIME, conTime, 4),
    QS_FIELD(QS_ID_VELTRANOSQLHOSTS, sqlHosts, 255),
    QS_FIELD(QS_ID_FET_BUFF_SIZE, fetBuffSize, 6),
    QS_FIELD(QS_ID_CC8BITLEVEL, cc8BitLevel, 2),
    QS_FIELD(QS_ID_ESQLMF, esqlMf, 2),
    QS_FIELD(QS_ID_DBALSBC, dbAlsBc, 2),
    QS_FIELD(QS_ID_DBAPICODE, dbApiCode, 24),
    QS_FIELD(QS_ID_DBASCIIBC, dbAsciiBc, 2),
    QS_FIELD(QS_ID_DBCENTURY, dbCentury, 2),
    QS_FIELD(QS_ID_DBCODESET, dbCodeset, 24),
    QS_FIELD(QS_ID_DBCONNECT, dbConnect, 2),
    QS_FIELD(QS_ID_DBCSCONV, dbCsConv, 9),
    QS_FIELD(QS_ID_DBCSOVERRIDE, dbCsOverride, 2),
    QS_FIELD(QS_ID_DBCSWIDTH, dbCsWidth, 12),
    QS_FIELD(QS_ID_DBFLTMSK, dbFltMsk, 4),
    QS_FIELD(QS_ID_DBMONEYSCALE, dbMoneyScale, 6),
    QS_FIELD(QS_ID_DBSS2, dbSs2, 5),
    QS_FIELD(QS_ID_DBSS3, dbSs3, 5),
};

#undef QS_FIELD

/* Bytes of the calling programs' own fields that a read clears. */
const size_t kClearedAfterRead[] = {1124, 1143, 1162, 1181, 1183, 1202, 1221};

char asciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

/* Size in bytes of a value, 0 when it is missing. */
LONG valueSize(HKEY key, const char* name, DWORD* size) {
  *size = 0;
  // With no data buffer the call reports just the size of the data.
  LONG status = RegQueryValueExA(key, name, nullptr, nullptr, nullptr, size);
  // A missing value is no error to the callers; it shows as size 0 with success.
  if (status == ERROR_FILE_NOT_FOUND || status == ERROR_BADKEY) {
    *size = 0;
    return ERROR_SUCCESS;
  }
  return status;
}

/* Reads both locale values into a tail grown through reallocate. Sets
** *reallocFailed when the record could not be grown. */
LONG readLocales(HKEY key, VltrEnvRecord** record, VltrReallocFn reallocate,
                 bool* reallocFailed) {
  const char* clientName = qsRegValueName(QS_ID_CLIENT_LOCALE);
  const char* dbName = qsRegValueName(QS_ID_DB_LOCALE);
  DWORD clientSize = 0;
  DWORD dbSize = 0;
  // Both sizes are needed before anything is read, since the record is grown once for both texts.
  LONG status = valueSize(key, clientName, &clientSize);
  if (status == ERROR_SUCCESS) status = valueSize(key, dbName, &dbSize);
  // With neither value present the record is not grown, and both offsets keep the 0 that
  // VltrRegEnv insisted on.
  if (status != ERROR_SUCCESS || (clientSize == 0 && dbSize == 0)) return status;

  // The database text starts one byte beyond the client text's space, so VLTR_ENV_GROWN_BASE has
  // to cover VLTR_ENV_RECORD_SIZE plus that byte.
  size_t grown = static_cast<size_t>(VLTR_ENV_GROWN_BASE) + clientSize + dbSize;
  void* moved = reallocate(*record, grown);
  // The caller's pointer is not replaced here, and the flag makes VltrRegEnv skip its final
  // clearing.
  if (moved == nullptr) {
    *reallocFailed = true;
    return VLTRREG_NO_MEMORY;
  }
  // The new address is handed back before the reads below, so the caller has the right block even
  // when one of them fails.
  VltrEnvRecord* rec = static_cast<VltrEnvRecord*>(moved);
  *record = rec;
  char* base = reinterpret_cast<char*>(rec);
  // The locales are kept as offsets from the record's start, not as pointers, so they stay right
  // if the block moves. Offset 0 means no value.
  rec->clientLocale = clientSize != 0 ? VLTR_ENV_RECORD_SIZE : 0;
  // With 12 bytes of client text and 6 of database text, the client text starts at
  // VLTR_ENV_RECORD_SIZE and the database text 13 bytes later.
  rec->dbLocale = dbSize != 0 ? VLTR_ENV_RECORD_SIZE + 1 + clientSize : 0;
  if (clientSize != 0) status = qsRegReadText(key, clientName, base + rec->clientLocale, clientSize);
  if (status == ERROR_SUCCESS && dbSize != 0) {
    status = qsRegReadText(key, dbName, base + rec->dbLocale, dbSize);
  }
  return status;
}

// The client locale goes first; if it fails, DB_LOCALE is not written.
LONG writeLocales(HKEY key, const VltrEnvRecord* rec) {
  LONG status = qsRegWriteText(key, qsRegValueName(QS_ID_CLIENT_LOCALE),
                               VltrEnvLocaleText(rec, rec->clientLocale));
  if (status != ERROR_SUCCESS) return status;
  return qsRegWriteText(key, qsRegValueName(QS_ID_DB_LOCALE),
                        VltrEnvLocaleText(rec, rec->dbLocale));
}

LONG readField(HKEY key, const EnvField& f, VltrEnvRecord** record, VltrReallocFn reallocate,
               bool* reallocFailed) {
  const char* name = qsRegValueName(f.id);
  // Worked out from *record on each call, because reading the locales may have moved the record.
  char* at = reinterpret_cast<char*>(*record) + f.offset;
  switch (f.kind) {
    case ONE_CHAR: {
      // The field holds a single byte with no room for a terminator, so the text is read into a
      // scratch buffer and its first character kept.
      char text[81];
      LONG status = qsRegReadText(key, name, text, sizeof text);
      if (status == ERROR_SUCCESS) *at = text[0];
      return status;
    }
    case LOCALES:
      return readLocales(key, record, reallocate, reallocFailed);
    case TEXT:
    case DELIMIDENT:
      break;
  }
  return qsRegReadText(key, name, at, f.size);
}

LONG writeField(HKEY key, const EnvField& f, const VltrEnvRecord* rec) {
  const char* name = qsRegValueName(f.id);
  const char* at = reinterpret_cast<const char*>(rec) + f.offset;
  switch (f.kind) {
    case ONE_CHAR:
    case DELIMIDENT: {
      // Only the first character is written, in lower case: a field holding "Yes" is stored as
      // "y", and an empty field as an empty text.
      char text[2] = {asciiLower(at[0]), '\0'};
      return qsRegWriteText(key, name, text);
    }
    case LOCALES:
      return writeLocales(key, rec);
    case TEXT:
      break;
  }
  return qsRegWriteField(key, name, at, f.size);
}

}  // namespace

// Runs the field table in one direction, through readField or writeField. A read may replace
// *record, so the caller must drop older copies of that pointer. Fields transferred before a
// failure stay transferred.
extern "C" LONG VltrRegEnv(HKEY root, int mode, VltrEnvRecord** record,
                           VltrReallocFn reallocate) {
  if ((mode != VLTRREG_READ && mode != VLTRREG_WRITE) || record == nullptr ||
      *record == nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  bool reading = mode == VLTRREG_READ;
  /* The locale tail is laid out afresh by each read. */
  if (reading && (reallocate == nullptr || (*record)->clientLocale != 0 ||
                  (*record)->dbLocale != 0)) {
    return ERROR_INVALID_PARAMETER;
  }
  HKEY key = nullptr;
  // A write may create the key, while a read needs it to exist.
  if (qsRegOpenLibraryKey(root, VLTRREG_KEY_ENVIRONMENT,
                          reading ? QS_REG_OPEN_READ : QS_REG_CREATE, &key) != VLTRREG_OK) {
    return VLTRREG_NO_KEY;
  }
  LONG status = ERROR_SUCCESS;
  bool reallocFailed = false;
  for (const EnvField& f : kEnvFields) {
    status = reading ? readField(key, f, record, reallocate, &reallocFailed)
                     : writeField(key, f, *record);
    if (status != ERROR_SUCCESS) break;
  }
  RegCloseKey(key);
  // The clearing is done after a failed read too, unless growing the record was what failed. The
  // base is taken afresh because the record may have moved.
  if (reading && !reallocFailed) {
    char* base = reinterpret_cast<char*>(*record);
    for (size_t offset : kClearedAfterRead) base[offset] = '\0';
  }
  return status;
}

extern "C" LONG VltrRegGetEnv(HKEY root, const char* name, char* buffer, DWORD* size) {
  if (name == nullptr || size == nullptr) return ERROR_INVALID_PARAMETER;
  // Without a buffer any capacity the caller left in *size is meaningless, so it is set to 0
  // before being passed on.
  if (buffer == nullptr) *size = 0;
  HKEY key = nullptr;
  if (qsRegOpenLibraryKey(root, VLTRREG_KEY_ENVIRONMENT, QS_REG_OPEN_READ, &key) != VLTRREG_OK) {
    return VLTRREG_NO_KEY;
  }
  LONG status = qsRegReadTextSized(key, name, buffer, size);
  RegCloseKey(key);
  return status;
}

// Fills the buffer with "name=value" texts, each ended by a NUL, and one more NUL after the last.
// A call without a buffer just measures: *size receives the bytes needed and *count the number of
// values.
extern "C" LONG VltrRegGetEnvEnum(HKEY root, char* buffer, DWORD* size, DWORD* count) {
  if (size == nullptr) return ERROR_INVALID_PARAMETER;
  if (buffer == nullptr) *size = 0;
  DWORD capacity = *size;
  HKEY key = nullptr;
  if (qsRegOpenLibraryKey(root, VLTRREG_KEY_ENVIRONMENT, QS_REG_OPEN_READ, &key) != VLTRREG_OK) {
    return VLTRREG_NO_KEY;
  }
  DWORD maxName = 0;
  DWORD maxValue = 0;
  // The longest name and longest data are asked for first, so that one pair of scratch buffers
  // serves the whole enumeration. The name length leaves out the terminator, hence the extra byte
  // below.
  LONG status = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, &maxName, &maxValue, nullptr, nullptr);
  char* name = nullptr;
  char* value = nullptr;
  if (status == ERROR_SUCCESS) {
    name = static_cast<char*>(malloc(maxName + 1));
    value = static_cast<char*>(malloc(maxValue + 1));
    if (name == nullptr || value == nullptr) status = VLTRREG_ENUM_NO_MEMORY;
  }
  if (status != ERROR_SUCCESS) {
    free(name);
    free(value);
    RegCloseKey(key);
    return status;
  }

  DWORD total = 0;
  DWORD values = 0;
  for (DWORD index = 0;; ++index) {
    // Both lengths are set again on each pass, because RegEnumValueA overwrites them with the
    // lengths of the value it returned.
    DWORD nameLen = maxName + 1;
    DWORD valueSize = maxValue;
    status = RegEnumValueA(key, index, name, &nameLen, nullptr, nullptr,
                           reinterpret_cast<LPBYTE>(value), &valueSize);
    if (status != ERROR_SUCCESS) break;
    /* The value's text ends at its first NUL, or with its data. */
    size_t textLen = strnlen(value, valueSize);
    // Name, '=', text and NUL: "BC=23" takes 2 + 1 + 2 + 1 = 6 bytes.
    DWORD entry = nameLen + 1 + static_cast<DWORD>(textLen) + 1;
    total += entry;
    ++values;
    // Counting goes on after the buffer is full, so the size reported is complete. As total only
    // grows, nothing is written after the first entry that does not fit.
    if (buffer != nullptr && total <= capacity) {
      char* at = buffer + total - entry;
      memcpy(at, name, nameLen);
      at[nameLen] = '=';
      memcpy(at + nameLen + 1, value, textLen);
      at[nameLen + 1 + textLen] = '\0';
    }
  }
  free(name);
  free(value);
  RegCloseKey(key);
  // Running out of values is the normal end of the loop; any other status is a real failure and is
  // kept.
  if (status == ERROR_NO_MORE_ITEMS) status = ERROR_SUCCESS;
  // The extra byte is the closing NUL: entries of 4 and 6 bytes need 11, and a key with no values
  // needs 1.
  DWORD needed = total + 1;
  *size = needed;
  if (count != nullptr) *count = values;
  if (status != ERROR_SUCCESS) return status;
  // Since needed is at least 1 and a missing buffer has capacity 0, the measuring call ends here
  // and never reaches the write below. A capacity of 10 against 11 holds all the entries but still
  // reports ERROR_MORE_DATA.
  if (capacity < needed) return buffer != nullptr ? ERROR_MORE_DATA : ERROR_SUCCESS;
  buffer[total] = '\0';
  return ERROR_SUCCESS;
}

// The texts lie one after another, each with its own NUL, and count must match their number. They
// must be writable, since each is split in place. Entries stored before a failure stay in the
// registry.
extern "C" LONG VltrRegSetEnv(HKEY root, char* entries, DWORD count) {
  if (entries == nullptr && count != 0) return ERROR_INVALID_PARAMETER;
  HKEY key = nullptr;
  if (qsRegOpenLibraryKey(root, VLTRREG_KEY_ENVIRONMENT, QS_REG_CREATE, &key) != VLTRREG_OK) {
    return VLTRREG_NO_KEY;
  }
  LONG status = ERROR_SUCCESS;
  char* entry = entries;
  for (DWORD i = 0; i < count; ++i) {
    // The first '=' splits the entry, so a value may itself contain '='.
    char* eq = strchr(entry, '=');
    if (eq == nullptr) {
      status = VLTRREG_MALFORMED;
      break;
    }
    *eq = '\0';
    // While the '=' is a NUL, entry reads as the bare name. It is put back before the status is
    // looked at, so the caller's texts are whole again on failure too.
    status = qsRegWriteText(key, entry, eq + 1);
    *eq = '=';
    if (status != ERROR_SUCCESS) break;
    // Steps over the value and its NUL: for "A=1" the value starts at byte 2 and is 1 long, so the
    // next entry starts at byte 4.
    entry = eq + 1 + strlen(eq + 1) + 1;
  }
  RegCloseKey(key);
  return status;
}
