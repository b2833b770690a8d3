// State shared by the runtime's files: the one connection, the current
// database and the communication area's setter. Callers are serialised by
// the agent, so nothing here is locked.
#ifndef QS_PLATFORM_ESQL_ESQL_INTERNAL_H
#define QS_PLATFORM_ESQL_ESQL_INTERNAL_H

#include <sqlite3.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/esql/data_file.h"
#include "platform/esql/esql.h"

// An open catalog file: the identity of the file it was opened on, and the
// statements prepared on it that no cursor or select is using (reset, without
// bindings, most recently used last).
struct QsSqlHandle {
  sqlite3* db = nullptr;
  // The file as it was checked; it stays open as long as the engine's handle.
  QsSqlDataFile file;
  std::string name;
  std::string path;
  sqlite3_stmt* check = nullptr;  // reads the schema: tells a database from any other file
  std::vector<std::pair<std::string, sqlite3_stmt*>> idle;
};

struct QsSqlConnection {
  bool connected = false;
  std::string server;   // VELTRANOSERVER at CONNECT time
  std::string dataDir;  // from the SQL hosts entry's datadir option
  QsSqlHandle current;  // the current database, db null when none
  // The database closed last, with its prepared statements: a DATABASE of the
  // same name takes it back while its file is the same, unchanged file (a
  // catalog the server rewrote and renamed into place is opened afresh).
  QsSqlHandle kept;
  int logging = -1;       // the current database keeps a transaction log: 1, 0, -1 not known yet
  long catalogOpens = 0;  // catalog files opened by the engine, for tests
};

extern QsSqlConnection qsSqlConn;

/* Sets the communication area and returns code. parameter may be null. */
int qsSqlSet(int code, const char* parameter = nullptr, int isamError = 0);

/* Frees every cursor of the current database; their statements stay
** prepared on its handle. */
void qsSqlFreeStatements();

/* Finalizes every statement of h and closes its file; h is then empty. */
void qsSqlCloseHandle(QsSqlHandle& h);

/* Opens <dataDir>/<name>.db read-only into h (closing what h held), never
** through a link and never waiting on a FIFO or device at that name; the
** file checked (regular, owned by the agent's account, root or the owner of
** the data directory) is the file the engine reads: 0, or the SQLCODE set
** and h empty. */
int qsSqlOpenCatalogFile(const std::string& name, QsSqlHandle& h);

#endif
