/*
** The client environment registry library: the database client's
** environment, the SQL hosts directory (servers, groups, protocols) and the
** per-user network logins, kept in the registry, plus the password scrambler
** of those logins and nl_langinfo for the user's regional settings.
**
** Key paths below the root:
**   environment  Software\Veltrano\Qestra\CurrentVersion\Environment
**   SQL hosts    Software\Veltrano\SQLHOSTS   (key code 40, '(')
**   OSA hosts    Software\Veltrano\OSAHOSTS   (key code 46, '.')
**   netrc        Software\Veltrano\netrc      (always HKEY_CURRENT_USER)
** All values are REG_SZ texts. Reading a missing value gives the empty text
** and status 0; writing an empty text deletes the value.
**
** Statuses: 0 success, 87 invalid argument, -2 the key could not be opened or
** created, 234 more data, 14 / 0x8007000E out of memory, -1 malformed entry,
** otherwise the registry's status. No state is kept between calls; every
** function may be called from any thread. The record layouts below are shared
** byte for byte with the calling programs.
*/
#ifndef QS_REGLIB_VLTRREG_H
#define QS_REGLIB_VLTRREG_H

#include <stddef.h>
#include <stdint.h>

#include "platform/registry/registry.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Statuses of the library. */
#define VLTRREG_OK 0L
#define VLTRREG_MALFORMED (-1L)
#define VLTRREG_NO_KEY (-2L)
#define VLTRREG_NO_MEMORY 14L
#define VLTRREG_ENUM_NO_MEMORY ((LONG)0x8007000Eu)

/* Modes. */
#define VLTRREG_READ 1
#define VLTRREG_WRITE 2
#define VLTRREG_DELETE 4

/* Key codes. */
#define VLTRREG_KEY_ENVIRONMENT 5
#define VLTRREG_KEY_SQLHOSTS 40 /* '(' */
#define VLTRREG_KEY_NETRC 41
#define VLTRREG_KEY_OSAHOSTS 46 /* '.' */

/* nl_langinfo items. */
#define VLTRREG_LANGINFO_DATE_FORMAT 1
#define VLTRREG_LANGINFO_LANGUAGE 100

/* The environment record of VltrRegEnv: 2120 fixed bytes, each text field
** read with its size as the buffer size (at most size - 1 characters).
**
** The two locale fields locate the CLIENT_LOCALE and DB_LOCALE texts. The
** record layout gives them 4 bytes, too few for an address on 64-bit hosts,
** so each holds the text's offset from the start of the record (0: no text);
** VltrEnvLocaleText turns one into an address. After a read the texts lie in
** the record's tail, from offset 2120, and the offsets stay valid when the
** caller moves the record. For a write the caller places the texts after the
** fixed part of its record and sets the offsets. */
typedef struct VltrEnvRecord {
  char veltranoServer[19]; /* 0    VELTRANOSERVER */
  char dbPath[129];        /* 19   DBPATH */
  char dbDate[6];          /* 148  DBDATE */
  char dbMoney[19];        /* 154  DBMONEY */
  char dbTime[81];         /* 173  DBTIME */
  char dbTemp[81];         /* 254  DBTEMP */
  char dbLang[19];         /* 335  DBLANG */
  char dbAnsiWarn;         /* 354  DBANSIWARN, one character */
  char veltranoDir[257];   /* 355  VELTRANODIR, read with 255 bytes */
  uint32_t clientLocale;   /* 612  offset of the CLIENT_LOCALE text, or 0 */
  uint32_t dbLocale;       /* 616  offset of the DB_LOCALE text, or 0 */
  char dbNls[3];           /* 620  DBNLS */
  char collChar[3];        /* 623  COLLCHAR */
  char lang[81];           /* 626  LANG */
  char lcCollate[81];      /* 707  LC_COLLATE */
  char lcCtype[81];        /* 788  LC_CTYPE */
  char lcMonetary[81];     /* 869  LC_MONETARY */
  char lcNumeric[81];      /* 950  LC_NUMERIC */
  char lcTime[81];         /* 1031 LC_TIME */
  char conRetry[4];        /* 1112 CONRETRY */
  char conTime[4];         /* 1116 CONTIME */
  char delimIdent[5];      /* 1120 DELIMIDENT */
  char callerFields[116];  /* 1125 the calling programs' own texts */
  char sqlHosts[255];      /* 1241 VELTRANOSQLHOSTS */
  char fetBuffSize[6];     /* 1496 FET_BUFF_SIZE */
  char cc8BitLevel[2];     /* 1502 CC8BITLEVEL */
  char esqlMf[2];          /* 1504 ESQLMF */
  char glDate[129];        /* 1506 GL_DATE */
  char glDateTime[129];    /* 1635 GL_DATETIME */
  char dbAlsBc[2];         /* 1764 DBALSBC */
  char dbApiCode[24];      /* 1766 DBAPICODE */
  char dbAsciiBc[2];       /* 1790 DBASCIIBC */
  char dbCentury[2];       /* 1792 DBCENTURY */
  char dbCodeset[24];      /* 1794 DBCODESET */
  char dbConnect[2];       /* 1818 DBCONNECT */
  char dbCsConv[9];        /* 1820 DBCSCONV */
  char dbCsOverride[2];    /* 1829 DBCSOVERRIDE */
  char dbCsWidth[12];      /* 1831 DBCSWIDTH */
  char dbFltMsk[4];        /* 1843 DBFLTMSK */
  char dbMoneyScale[6];    /* 1847 DBMONEYSCALE */
  char dbSs2[5];           /* 1853 DBSS2 */
  char dbSs3[5];           /* 1858 DBSS3 */
  char unused[257];        /* 1863 */
} VltrEnvRecord;

#define VLTR_ENV_RECORD_SIZE 2120u
/* A read that finds locale values grows the record to this plus both sizes. */
#define VLTR_ENV_GROWN_BASE 2122u

/* The caller's reallocation function: the current record and the new size in
** bytes; returns the new record or null (the old one is then unchanged). */
typedef void* (*VltrReallocFn)(void* record, size_t newSize);

/* The text a locale field refers to, or null. */
static inline const char* VltrEnvLocaleText(const VltrEnvRecord* record, uint32_t offset) {
  return offset != 0 ? (const char*)record + offset : (const char*)0;
}

/* SQL hosts record, long form (332 bytes). */
typedef struct VltrSqlHostsRecord {
  char serverName[19]; /* 0   the server's subkey name */
  char host[19];       /* 19  HOST */
  char service[19];    /* 38  SERVICE */
  char protocol[19];   /* 57  PROTOCOL */
  char options[256];   /* 76  OPTIONS */
} VltrSqlHostsRecord;

/* SQL hosts record, short form (96 bytes): OPTIONS cut to 19 characters. */
typedef struct VltrSqlHostsShortRecord {
  char serverName[19];
  char host[19];
  char service[19];
  char protocol[19];
  char options[20];
} VltrSqlHostsShortRecord;

/* Network-login record. */
typedef struct VltrNetrcRecord {
  char host[19];       /* 0  the host's subkey name */
  char user[19];       /* 19 USER */
  char password[19];   /* 38 plain text; PASS holds it scrambled */
  char askPassword[2]; /* 57 AskPassword: "N" or another character */
} VltrNetrcRecord;

/* The scrambled form of a password: "EP" and 18 three-character fields. */
#define VLTR_SCRAMBLED_LENGTH 56

#ifdef __cplusplus
static_assert(sizeof(VltrEnvRecord) == 2120, "environment record size");
static_assert(offsetof(VltrEnvRecord, dbPath) == 19, "DBPATH");
static_assert(offsetof(VltrEnvRecord, dbDate) == 148, "DBDATE");
static_assert(offsetof(VltrEnvRecord, dbMoney) == 154, "DBMONEY");
static_assert(offsetof(VltrEnvRecord, dbTime) == 173, "DBTIME");
static_assert(offsetof(VltrEnvRecord, dbTemp) == 254, "DBTEMP");
static_assert(offsetof(VltrEnvRecord, dbLang) == 335, "DBLANG");
static_assert(offsetof(VltrEnvRecord, dbAnsiWarn) == 354, "DBANSIWARN");
static_assert(offsetof(VltrEnvRecord, veltranoDir) == 355, "VELTRANODIR");
static_assert(offsetof(VltrEnvRecord, clientLocale) == 612, "CLIENT_LOCALE");
static_assert(offsetof(VltrEnvRecord, dbLocale) == 616, "DB_LOCALE");
static_assert(offsetof(VltrEnvRecord, dbNls) == 620, "DBNLS");
static_assert(offsetof(VltrEnvRecord, collChar) == 623, "COLLCHAR");
static_assert(offsetof(VltrEnvRecord, lang) == 626, "LANG");
static_assert(offsetof(VltrEnvRecord, lcCollate) == 707, "LC_COLLATE");
static_assert(offsetof(VltrEnvRecord, lcCtype) == 788, "LC_CTYPE");
static_assert(offsetof(VltrEnvRecord, lcMonetary) == 869, "LC_MONETARY");
static_assert(offsetof(VltrEnvRecord, lcNumeric) == 950, "LC_NUMERIC");
static_assert(offsetof(VltrEnvRecord, lcTime) == 1031, "LC_TIME");
static_assert(offsetof(VltrEnvRecord, conRetry) == 1112, "CONRETRY");
static_assert(offsetof(VltrEnvRecord, conTime) == 1116, "CONTIME");
static_assert(offsetof(VltrEnvRecord, delimIdent) == 1120, "DELIMIDENT");
static_assert(offsetof(VltrEnvRecord, callerFields) == 1125, "caller fields");
static_assert(offsetof(VltrEnvRecord, sqlHosts) == 1241, "VELTRANOSQLHOSTS");
static_assert(offsetof(VltrEnvRecord, fetBuffSize) == 1496, "FET_BUFF_SIZE");
static_assert(offsetof(VltrEnvRecord, cc8BitLevel) == 1502, "CC8BITLEVEL");
static_assert(offsetof(VltrEnvRecord, esqlMf) == 1504, "ESQLMF");
static_assert(offsetof(VltrEnvRecord, glDate) == 1506, "GL_DATE");
static_assert(offsetof(VltrEnvRecord, glDateTime) == 1635, "GL_DATETIME");
static_assert(offsetof(VltrEnvRecord, dbAlsBc) == 1764, "DBALSBC");
static_assert(offsetof(VltrEnvRecord, dbApiCode) == 1766, "DBAPICODE");
static_assert(offsetof(VltrEnvRecord, dbAsciiBc) == 1790, "DBASCIIBC");
static_assert(offsetof(VltrEnvRecord, dbCentury) == 1792, "DBCENTURY");
static_assert(offsetof(VltrEnvRecord, dbCodeset) == 1794, "DBCODESET");
static_assert(offsetof(VltrEnvRecord, dbConnect) == 1818, "DBCONNECT");
static_assert(offsetof(VltrEnvRecord, dbCsConv) == 1820, "DBCSCONV");
static_assert(offsetof(VltrEnvRecord, dbCsOverride) == 1829, "DBCSOVERRIDE");
static_assert(offsetof(VltrEnvRecord, dbCsWidth) == 1831, "DBCSWIDTH");
static_assert(offsetof(VltrEnvRecord, dbFltMsk) == 1843, "DBFLTMSK");
static_assert(offsetof(VltrEnvRecord, dbMoneyScale) == 1847, "DBMONEYSCALE");
static_assert(offsetof(VltrEnvRecord, dbSs2) == 1853, "DBSS2");
static_assert(offsetof(VltrEnvRecord, dbSs3) == 1858, "DBSS3");
static_assert(offsetof(VltrEnvRecord, unused) == 1863, "unused tail");
static_assert(sizeof(VltrSqlHostsRecord) == 332, "SQL hosts record size");
static_assert(offsetof(VltrSqlHostsRecord, host) == 19, "HOST");
static_assert(offsetof(VltrSqlHostsRecord, service) == 38, "SERVICE");
static_assert(offsetof(VltrSqlHostsRecord, protocol) == 57, "PROTOCOL");
static_assert(offsetof(VltrSqlHostsRecord, options) == 76, "OPTIONS");
static_assert(sizeof(VltrSqlHostsShortRecord) == 96, "short SQL hosts record size");
static_assert(offsetof(VltrSqlHostsShortRecord, options) == 76, "short OPTIONS");
static_assert(sizeof(VltrNetrcRecord) == 59, "network-login record size");
static_assert(offsetof(VltrNetrcRecord, user) == 19, "USER");
static_assert(offsetof(VltrNetrcRecord, password) == 38, "password");
static_assert(offsetof(VltrNetrcRecord, askPassword) == 57, "AskPassword");
#endif

/* Environment (root: HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER). */

/* Mode 1 reads the environment key into *record, mode 2 writes *record to it.
** On a read both locale fields must be 0; when locale values exist the
** record is grown through reallocate and *record replaced. */
LONG VltrRegEnv(HKEY root, int mode, VltrEnvRecord** record, VltrReallocFn reallocate);

/* One environment value by its literal name. *size: buffer size in, bytes
** read (with the NUL) out; a null buffer asks for the size needed. */
LONG VltrRegGetEnv(HKEY root, const char* name, char* buffer, DWORD* size);

/* Every environment value as "name=value" NUL-terminated texts, the list ended
** by one more NUL. *size: buffer size in, size needed out; *count (may be
** null) the number of values. */
LONG VltrRegGetEnvEnum(HKEY root, char* buffer, DWORD* size, DWORD* count);

/* Writes count "name=value" texts laid one after another, each NUL-ended; an
** empty value deletes the name. The texts are split in place and restored. */
LONG VltrRegSetEnv(HKEY root, char* entries, DWORD count);

/* SQL hosts (machine: null or "" for this machine; key code 40 or 46). */

/* Mode 1 reads, 2 writes, 4 deletes the count entries named by records. */
LONG VltrRegSqlHostsEx(const char* machine, int mode, int keyCode, DWORD count,
                       VltrSqlHostsRecord* records);

/* The short-record form for one record; a count above 1 still converts only
** the one record given. */
LONG VltrRegSqlHosts(const char* machine, int mode, int keyCode, DWORD count,
                     VltrSqlHostsShortRecord* record);

/* Name lists: NUL-terminated names followed by one more NUL. *size: buffer
** size in, size needed out; a null buffer asks for the size. *count (may be
** null) receives the number of names. */
LONG VltrRegSqlHostsEnum(const char* machine, int keyCode, char* buffer, DWORD* size,
                         DWORD* count);
LONG VltrRegGroupsEnum(const char* machine, char* buffer, DWORD* size, DWORD* count);
LONG VltrRegNetrcEnum(char* buffer, DWORD* size, DWORD* count);

/* Counts the groups below the SQL hosts key. */
LONG VltrRegNoGroups(const char* machine, DWORD* count);

/* The user's protocol list. Mode 1 reads: buffer receives the names
** NUL-separated, *count the number of separators (names - 1). Mode 2 writes
** the *count + 1 NUL-terminated names in buffer, joined with ';'. */
LONG VltrRegProtocolEnum(int mode, char* buffer, DWORD* size, DWORD* count);

/* Network login of record->host: mode 1 reads, 2 writes, 4 deletes. */
LONG VltrRegNetrc(int mode, VltrNetrcRecord* record);

/* Mode 1 scrambles password (at most 18 characters) into scrambled (57
** bytes), mode 2 unscrambles scrambled into password (19 bytes); the key text
** is a caller's choice (at most 18 characters count). Returns the text
** written, or null for another mode or a null text. */
char* EnP(char* scrambled, char* password, const char* key, int mode);

/* nl_langinfo of the user's regional settings (HKEY_CURRENT_USER
** "Control Panel\International"): item 100 the language name, item 1 the
** short date format as "<sep><X><sep><Y><sep><Z>" with X, Y, Z the letters D,
** M, Y in the format's order; any other item or missing data: "". The text
** stays valid until the next call.
**
** It is exported only under the symbol version QSSNMP_1.0, as a non-default
** version, so that programs and libraries linked against the C library keep
** the C library's function. Callers of ours bind it by version, e.g.
**   dlvsym(handle, "nl_langinfo", "QSSNMP_1.0")
** or through VLTRREG_NL_LANGINFO_SYMVER below. */
#define VLTRREG_NL_LANGINFO_VERSION "QSSNMP_1.0"
typedef char* (*VltrNlLanginfoFn)(int item);

/* Binds a caller's own declaration to ours at link time:
**   extern "C" char* myLanginfo(int item);
**   VLTRREG_NL_LANGINFO_SYMVER(myLanginfo);
** (at file scope, in a program linked against libqssnmp.so). */
#define VLTRREG_NL_LANGINFO_SYMVER(localName) \
  __asm__(".symver " #localName ",nl_langinfo@QSSNMP_1.0")

#ifdef __cplusplus
}
#endif

#endif
