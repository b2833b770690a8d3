/*
** The database client runtime: the embedded-SQL operations the agent's SQL
** access layer uses, over the server's catalog databases. A catalog
** database is an SQLite file "<datadir>/<name>.db"; the data directory comes
** from the OPTIONS value "datadir=PATH" of the server's SQL hosts entry in
** the registry. The runtime holds at most one connection, one current
** database and a few named cursors, for the whole process; it takes no lock,
** so callers must not overlap (the agent serialises them). The database
** closed last stays open with its prepared statements: a DATABASE of the
** same name takes it back while its file is the same, unchanged file (same
** device, inode, size and modification time), with the same checks and
** answers as an opening; DISCONNECT closes it.
**
** Every operation sets qsSqlca and returns its SQLCODE: 0 success,
** QS_SQL_NOT_FOUND (100) at the end of the rows or for a singleton select
** that found nothing, a negative code on failure. qsSqlMessageText gives the
** text of a code: a format with at most one %s, filled with
** qsSqlca.errorParameter.
**
** Statement texts are handed to the engine exactly as written and their
** "?" placeholders are bound from the input host variables, never pasted
** into the text. The isolation statement " set isolation to dirty read" is
** answered by the runtime itself: 0, or QS_SQL_NO_LOGGING (-256) in a
** database without transaction logging (flags bits 0..2 clear in
** sysmaster's sysdbspartn). Catalog files are opened read-only, never
** created, never through a symbolic link, with a short busy timeout, so a
** server rewriting its catalogs neither blocks the agent for long nor is
** disturbed by it. A file is opened once, without waiting (a FIFO swapped in
** at a catalog's name is refused at once), checked on its descriptor
** (a regular file of the agent's account, root or the data directory's
** owner) and read by the engine through that same descriptor.
*/
#ifndef QS_PLATFORM_ESQL_ESQL_H
#define QS_PLATFORM_ESQL_ESQL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- SQLCODE values ---- */
#define QS_SQL_OK 0
#define QS_SQL_NOT_FOUND 100
#define QS_SQL_NO_LOGGING (-256)            /* isolation needs transaction logging */
#define QS_SQL_NO_SERVER_NAME (-1801)       /* VELTRANOSERVER is not set */
#define QS_SQL_NO_SQLHOSTS_ENTRY (-1802)    /* %s: the server */
#define QS_SQL_UNKNOWN_PROTOCOL (-1803)     /* %s: the protocol */
#define QS_SQL_SERVER_NOT_RUNNING (-1804)   /* %s: the server */
#define QS_SQL_NO_DATA_DIRECTORY (-1805)    /* %s: the server */
#define QS_SQL_NOT_CONNECTED (-1806)
#define QS_SQL_SQLHOSTS_TOO_LONG (-1808)    /* %s: the server; a value of its entry does not fit */
#define QS_SQL_SERVER_NAME_TOO_LONG (-1809) /* %s: the server name */
#define QS_SQL_ALREADY_CONNECTED (-1807)    /* %s: the server connected to */
#define QS_SQL_BAD_DATABASE_NAME (-1810)    /* %s: the name as given */
#define QS_SQL_DATABASE_NOT_FOUND (-1811)   /* %s: the database; ISAM error = errno */
#define QS_SQL_DATABASE_OPEN_FAILED (-1812) /* %s: the database; ISAM error = errno or 0 */
#define QS_SQL_NO_CURRENT_DATABASE (-1813)
#define QS_SQL_CURSOR_NOT_DECLARED (-1820)  /* %s: the cursor */
#define QS_SQL_CURSOR_DECLARED (-1821)      /* %s: the cursor */
#define QS_SQL_CURSOR_NOT_OPEN (-1822)      /* %s: the cursor */
#define QS_SQL_STATEMENT_FAILED (-1830)     /* %s: the engine's message */
#define QS_SQL_SELECT_LIST_MISMATCH (-1831) /* %s: the statement's columns */
#define QS_SQL_FETCH_FAILED (-1832)         /* %s: the engine's message */
#define QS_SQL_TOO_MANY_HOST_VARIABLES (-1833)
#define QS_SQL_BAD_VALUE (-1834)            /* %s: the column and why; the next fetch reads the next row */
#define QS_SQL_NO_MEMORY (-1840)
#define QS_SQL_BAD_DATETIME (-1850)         /* not a datetime year to second */
#define QS_SQL_BAD_DATE (-1851)             /* a day number outside years 1..9999 */

/* ---- SQL communication area: the result of the last operation ---- */
typedef struct QsSqlca {
  int32_t sqlcode;
  int32_t isamError;        /* 0, or the system error number behind a failure */
  char errorParameter[72];  /* the %s of the code's message text */
  char sqlwarn[8];          /* [0] 'W' when a warning is set; [1] 'W' when a fetched text was cut to its
                            ** host variable; blanks otherwise */
  int32_t firstCut;         /* 0, or the 1-based position of the first output whose text was cut */
} QsSqlca;

extern QsSqlca qsSqlca;

/* ---- host variables ---- */
typedef enum QsSqlType {
  QS_SQL_STRING,   /* char[width]: text cut to width - 1 bytes, NUL-terminated */
  QS_SQL_FIXCHAR,  /* char[width]: blank-padded, no NUL */
  QS_SQL_INT32,    /* int32_t */
  QS_SQL_INT16,    /* int16_t */
  QS_SQL_DATE,     /* int32_t day number, day 1 = 1900-01-01 */
  QS_SQL_DATETIME, /* QsSqlDatetime (year to second) */
  QS_SQL_TEXT      /* QsSqlText: fetched into memory the runtime allocates */
} QsSqlType;

typedef struct QsSqlHostVar {
  QsSqlType type;
  void* address;
  int width; /* bytes of a STRING or FIXCHAR buffer; unused otherwise */
} QsSqlHostVar;

/* A datetime year to second as the catalog holds it; qsSqlDtToAsc checks
** and formats it. */
typedef struct QsSqlDatetime {
  char value[32];
} QsSqlDatetime;

/* A text value fetched into memory: data (NUL-terminated, size bytes before
** the NUL) is allocated by the fetch and owned by the caller, who releases it
** with qsSqlFreeText; a null value gives data null and size -1. */
typedef struct QsSqlText {
  char* data;
  int32_t size;
} QsSqlText;

#define QS_SQL_MAX_HOST_VARIABLES 24

/* ---- connection and databases ---- */

/* CONNECT TO DEFAULT: the server named by VELTRANOSERVER, through its SQL
** hosts entry in the registry of the machine named by VELTRANOSQLHOSTS (this
** machine when unset, empty or unreachable). Needs a known protocol, a
** datadir option with an absolute path and a running server. */
int qsSqlConnectDefault(void);
/* DISCONNECT CURRENT: closes the current database and frees every cursor. */
int qsSqlDisconnectCurrent(void);
/* DATABASE name: name must be an identifier (a letter or '_', then letters,
** digits, '_' or '$'; at most 128 characters). Closes the current database
** first. */
int qsSqlDatabase(const char* name);
/* CLOSE DATABASE: also frees the cursors declared in it. */
int qsSqlCloseDatabase(void);
/* COMMIT WORK: ends the open transaction; catalog reads keep none, so it
** succeeds whenever a database is current. */
int qsSqlCommitWork(void);
/* The name of the server connected to, "" when none. */
const char* qsSqlCurrentServer(void);
/* The current database's name, "" when none. */
const char* qsSqlCurrentDatabase(void);

/* ---- statements ---- */

/* Runs a statement without host variables. */
int qsSqlExecute(const char* text);

/* Declares cursor name for text in the current database. inputs are read at
** qsSqlOpen, outputs written by each qsSqlFetch, in select-list order; the
** arrays are copied, the variables they point to must live until the cursor
** is freed. */
int qsSqlDeclare(const char* name, const char* text, const QsSqlHostVar* inputs, int inputCount,
                 const QsSqlHostVar* outputs, int outputCount);
int qsSqlOpen(const char* name);
/* The next row into the outputs; QS_SQL_NOT_FOUND after the last. A value
** that does not fit its host variable's type gives QS_SQL_BAD_VALUE for that
** row only (some outputs may then hold its values); a text longer than its
** host variable is cut and sets sqlwarn and firstCut. */
int qsSqlFetch(const char* name);
int qsSqlClose(const char* name);
int qsSqlFree(const char* name);

/* A singleton select: the first row into outputs, or QS_SQL_NOT_FOUND. */
int qsSqlSelect(const char* text, const QsSqlHostVar* inputs, int inputCount, const QsSqlHostVar* outputs,
                int outputCount);

/* Releases the memory of a fetched text and empties it. */
void qsSqlFreeText(QsSqlText* text);

/* ---- messages and conversions ---- */

/* The message text of an SQLCODE, or of an ISAM (system) error number, into
** buffer (at most size - 1 characters). 0 when there is a text, else -1. */
int qsSqlMessageText(int number, char* buffer, size_t size);

/* "YYYY-MM-DD hh:mm:ss" into out (at least 20 bytes): 0, or a negative
** error code for a value that is not a datetime year to second. */
int qsSqlDtToAsc(const QsSqlDatetime* value, char* out);

/* A day number as text in the client's date format (DBDATE: the order of D,
** M and Y4 or Y2, then the separator; default "MDY4/", e.g. "09/23/1997")
** into out (at least 11 bytes): 0, or a negative error code. */
int qsSqlDateToAsc(int32_t day, char* out);

#ifdef __cplusplus
}
#endif

#endif
