// State shared by the runtime's files: the one connection, the current
// database and the communication area's setter. Callers are serialised by
// the agent, so nothing here is locked.
#ifndef QS_PLATFORM_ESQL_ESQL_INTERNAL_H
#define QS_PLATFORM_ESQL_ESQL_INTERNAL_H

#include <sqlite3.h>

#include <string>

#include "platform/esql/esql.h"

struct QsSqlConnection {
  bool connected = false;
  std::string server;   // VELTRANOSERVER at CONNECT time
  std::string dataDir;  // from the SQL hosts entry's datadir option
  sqlite3* db = nullptr;  // the current database, null when none
  std::string dbName;
  int logging = -1;       // the current database keeps a transaction log: 1, 0, -1 not known yet
};

extern QsSqlConnection qsSqlConn;

/* Sets the communication area and returns code. parameter may be null. */
int qsSqlSet(int code, const char* parameter = nullptr, int isamError = 0);

/* Frees every cursor and cached statement of the current database. */
void qsSqlFreeStatements();

/* Opens <dataDir>/<name>.db read-only into *db: 0, or the SQLCODE set. */
int qsSqlOpenCatalogFile(const std::string& name, sqlite3** db);

#endif
