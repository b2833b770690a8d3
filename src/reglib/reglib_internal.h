/*
** What the registry library's functions share: value names by id, the
** library's keys, the value access rules, the choice of machine for the SQL
** hosts functions and the walk that builds name lists.
*/
#ifndef QS_REGLIB_INTERNAL_H
#define QS_REGLIB_INTERNAL_H

#include "reglib/sql_hosts_read.h"
#include "reglib/sqlhosts_groups.h"
#include "reglib/vltrreg.h"

/* Value-name string ids. */
enum {
  QS_ID_VELTRANODIR = 3,
  QS_ID_VELTRANOSERVER = 4,
  QS_ID_DBANSIWARN = 9,
  QS_ID_DBDATE = 10,
  QS_ID_DBLANG = 11,
  QS_ID_DBMONEY = 12,
  QS_ID_DBPATH = 13,
  QS_ID_DBTEMP = 14,
  QS_ID_DB_LOCALE = 15,
  QS_ID_CLIENT_LOCALE = 16,
  QS_ID_CONRETRY = 17,
  QS_ID_CONTIME = 18,
  QS_ID_HOST = 20,
  QS_ID_USER = 21,
  QS_ID_PASS = 22,
  QS_ID_SERVICE = 23,
  QS_ID_PROTOCOL = 24,
  QS_ID_PROTOCOLLIST = 25,
  QS_ID_DELIMIDENT = 26,
  QS_ID_ASKPASSWORD = 27,
  QS_ID_DBNLS = 30,
  QS_ID_COLLCHAR = 31,
  QS_ID_LANG = 32,
  QS_ID_LC_COLLATE = 33,
  QS_ID_LC_CTYPE = 34,
  QS_ID_LC_MONETARY = 35,
  QS_ID_LC_NUMERIC = 36,
  QS_ID_LC_TIME = 37,
  QS_ID_DBTIME = 38,
  QS_ID_VELTRANOSQLHOSTS = 39,
  QS_ID_NETRC = 41,
  QS_ID_OPTIONS = 42,
  QS_ID_FET_BUFF_SIZE = 43,
  QS_ID_CC8BITLEVEL = 44,
  QS_ID_ESQLMF = 45,
  QS_ID_GL_DATE = 47,
  QS_ID_GL_DATETIME = 48,
  QS_ID_DBALSBC = 51,
  QS_ID_DBAPICODE = 52,
  QS_ID_DBASCIIBC = 53,
  QS_ID_DBCENTURY = 54,
  QS_ID_DBCODESET = 55,
  QS_ID_DBCONNECT = 56,
  QS_ID_DBCSCONV = 57,
  QS_ID_DBCSOVERRIDE = 58,
  QS_ID_DBCSWIDTH = 59,
  QS_ID_DBFLTMSK = 60,
  QS_ID_DBMONEYSCALE = 61,
  QS_ID_DBSS2 = 62,
  QS_ID_DBSS3 = 63,
};

/* The name of a string id, or null when there is none. */
const char* qsRegValueName(UINT id);

/* Class given to the keys the library creates. */
#define QS_REG_KEY_CLASS "Veltrano Registry Info"

/* The PROTOCOL value of a group. */
#define QS_REG_GROUP_PROTOCOL "group"

/* Size of the name buffer of the subkey walks: 18 characters and the NUL. */
#define QS_REG_NAME_BUFFER 19

/* How a library key is opened. */
enum QsRegAccess {
  QS_REG_OPEN_READ,   /* RegOpenKeyExA, KEY_READ */
  QS_REG_OPEN_ALL,    /* RegOpenKeyExA, KEY_ALL_ACCESS */
  QS_REG_CREATE,      /* RegCreateKeyExA, KEY_ALL_ACCESS, class as above */
};

/* Opens path below root: 0 and *key, or the registry's status. */
LONG qsRegOpenPath(HKEY root, const char* path, QsRegAccess access, HKEY* key);

/* Opens the library key of a key code (5 environment, 40 SQL hosts, 46 OSA
** hosts, otherwise the string id's name below Software\Veltrano). Returns 0
** or -2. */
LONG qsRegOpenLibraryKey(HKEY root, int keyCode, QsRegAccess access, HKEY* key);

/* Reads a text value into buffer of size bytes by the value access rules: a
** missing value (or a deleted key) is the empty text with status 0; a value
** that does not fit empties the buffer and gives 234; a value is always
** returned NUL-terminated. */
LONG qsRegReadText(HKEY key, const char* name, char* buffer, DWORD size);

/* The same for a caller's buffer and size (in: buffer size; out: bytes
** read, or the size needed). A null buffer asks for the size. */
LONG qsRegReadTextSized(HKEY key, const char* name, char* buffer, DWORD* size);

/* Writes a text by the value access rules: a non-empty text as REG_SZ with
** its NUL, an empty or null text deletes the value (a missing one is fine). */
LONG qsRegWriteText(HKEY key, const char* name, const char* text);

/* The same for a record field of size bytes, which need not be
** NUL-terminated: at most size - 1 characters are written. */
LONG qsRegWriteField(HKEY key, const char* name, const char* field, DWORD size);

/* Machine selection of the SQL hosts functions: the hosts key of keyCode on
** machine's HKEY_LOCAL_MACHINE, this machine's when machine is null or empty
** or cannot be reached (1722), or when its key cannot be opened there.
** Returns 0 and *hosts, or -2. */
LONG qsRegOpenHostsKey(const char* machine, int keyCode, QsRegAccess access, HKEY* hosts);

/* Decides whether a subkey name goes into a list (*take 1 or 0); a status
** other than 0 ends the walk with that status. */
typedef LONG (*QsRegNameFilter)(HKEY key, const char* name, int* take);

/* Walks the subkeys of key and builds a name list (see VltrRegSqlHostsEnum);
** with a null buffer and *size it only counts. filter may be null. A name
** longer than 18 characters ends the walk with 234, unless passed is given:
** the name is then left out of the list, handed whole to passed, and the
** walk goes on. */
LONG qsRegListSubkeys(HKEY key, QsRegNameFilter filter, char* buffer, DWORD* size,
                      DWORD* count, QsRegPassedName passed = nullptr, void* context = nullptr);

/* Filter taking the groups of a hosts key. */
LONG qsRegGroupFilter(HKEY hosts, const char* name, int* take);

/* The library's nl_langinfo (exported under a version of its own). */
extern "C" char* qsNlLanginfo(int item);

#endif
