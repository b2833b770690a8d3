// The server's data directory as the runtime reads it: a catalog file opened
// once and checked on what was opened, the engine reading that same file,
// and the process id the server keeps in the directory. One implementation
// per platform (data_file.cpp, win32/data_file.cpp).
#ifndef QS_PLATFORM_ESQL_DATA_FILE_H
#define QS_PLATFORM_ESQL_DATA_FILE_H

#include <sqlite3.h>

#include <string>

#include "platform/os/file.h"

// A checked file, held open while the engine reads it (closing any
// descriptor of a file drops the process's locks on it).
struct QsSqlDataFile {
  int fd = -1;
  QsFileIdentity version = {0, 0, 0, 0, -1, 0, 0};
};

// Opens path of dataDir for reading without following a link and without
// waiting (a FIFO or a device at the name answers at once), and checks what
// was opened: a regular file owned by the agent's account, by root or by the
// owner of the data directory (the server's account). 0 with *file filled,
// or an errno value (ENOENT none, ELOOP a link, EINVAL not a regular file,
// EPERM another owner) with *file empty.
int qsSqlOpenDataFile(const std::string& dataDir, const std::string& path, QsSqlDataFile* file);

// Closes the file (nothing when it is empty) and empties *file.
void qsSqlCloseDataFile(QsSqlDataFile* file);

// Opens the engine read-only on the checked file (path is the name it was
// checked under): an SQLite result code, *db set as sqlite3_open_v2 sets it.
int qsSqlEngineOpen(const QsSqlDataFile& file, const std::string& path, sqlite3** db);

// The process id in the server's listener file: read only from a plain
// file, without waiting; 0 when there is none or it holds no number.
long qsSqlReadListenerPid(const std::string& path);

#endif
