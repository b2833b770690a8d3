// The client runtime against catalog files made here: connecting through a
// SQL hosts entry, databases by identifier only, cursors and singleton
// selects with bound host variables, the isolation statement, the catalog
// connection kept between opens of an unchanged file, message texts and the
// date conversions.
#include <errno.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/esql/esql.h"
#include "platform/esql/esql_internal.h"
#include "registry/registry_test_env.h"
#include "support/test_env.h"
#include "reglib/vltrreg.h"

#ifdef _WIN32
#include <windows.h>
#else
#include "support/fifo_swap.h"
#endif

namespace {

// What the two systems let a test put at a catalog's name. Windows has no
// FIFO in its file system, leaves a catalog's owner to the data directory's
// access control, and refuses to replace or remove a file that the engine
// holds open; a link needs a privilege there, and Wine's CreateSymbolicLinkA
// reports success without making one.
#ifdef _WIN32
const bool kOnWindows = true;

bool makeLink(const std::string& target, const std::string& link) {
  return CreateSymbolicLinkA(link.c_str(), target.c_str(), 0) &&
         GetFileAttributesA(link.c_str()) != INVALID_FILE_ATTRIBUTES;
}
#else
const bool kOnWindows = false;

bool makeLink(const std::string& target, const std::string& link) {
  return symlink(target.c_str(), link.c_str()) == 0;
}
#endif

class Esql : public RegistryTestEnv {
 protected:
  void SetUp() override {
    RegistryTestEnv::SetUp();
    top = qsTestMakeTempDir("qsesql-test-");
    ASSERT_FALSE(top.empty());
    data = top + "/data";
    std::filesystem::create_directory(data);
    qsTestSetEnv("VELTRANOSERVER", "esqlsrv");
    qsTestSetEnv("VELTRANOSQLHOSTS", nullptr);
    putEntry("qssoctcp", "datadir=" + data);
    listen(getpid());
    run("sysmaster", "CREATE TABLE sysdbspartn (name TEXT, owner TEXT, partnum INTEGER, flags INTEGER,"
                     " created INTEGER, rowid INTEGER);"
                     "INSERT INTO sysdbspartn VALUES ('logged', 'ann', 1048578, 1, 874991674, 257);"
                     "INSERT INTO sysdbspartn VALUES ('nolog', 'bob', 2097154, 0, 874991675, 513);");
    run("logged", "CREATE TABLE t (id INTEGER, name TEXT, code TEXT, body TEXT, at TEXT);"
                  "INSERT INTO t VALUES (1, 'one   ', 'TX', 'first body', '1997-09-23 05:14:34');"
                  "INSERT INTO t VALUES (2, NULL, NULL, NULL, NULL);"
                  "INSERT INTO t VALUES (3, 'x'' OR 1=1', 'R', '', '');");
    run("nolog", "CREATE TABLE t (id INTEGER);");
  }

  void TearDown() override {
    qsSqlDisconnectCurrent();
    qsTestSetEnv("VELTRANOSERVER", nullptr);
    qsTestSetEnv("DBDATE", nullptr);
    qsTestRemoveTree(top);
    RegistryTestEnv::TearDown();
  }

  void putEntry(const char* protocol, const std::string& options) {
    VltrSqlHostsRecord rec;
    memset(&rec, 0, sizeof rec);
    strcpy(rec.serverName, "esqlsrv");
    strcpy(rec.host, "localhost");
    strcpy(rec.service, "qs_esql");
    snprintf(rec.protocol, sizeof rec.protocol, "%s", protocol);
    snprintf(rec.options, sizeof rec.options, "%s", options.c_str());
    ASSERT_EQ(VltrRegSqlHostsEx(nullptr, VLTRREG_WRITE, VLTRREG_KEY_SQLHOSTS, 1, &rec), 0);
  }

  void listen(long pid) {
    FILE* f = fopen((data + "/.server.pid").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fprintf(f, "%ld\n", pid);
    fclose(f);
  }

  void run(const std::string& db, const char* sql) {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open((data + "/" + db + ".db").c_str(), &h), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(h, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(h);
    sqlite3_close(h);
  }

  void connectAndOpen(const char* db) {
    ASSERT_EQ(qsSqlConnectDefault(), 0) << qsSqlca.errorParameter;
    ASSERT_EQ(qsSqlDatabase(db), 0) << qsSqlca.sqlcode;
  }

  // The rows of t in the current database, -1 when the select fails.
  int rowsOfT() {
    int32_t n = -1;
    const QsSqlHostVar out[] = {{QS_SQL_INT32, &n, 0}};
    return qsSqlSelect("select count(*) from t", nullptr, 0, out, 1) == 0 ? n : -1;
  }

  std::string top;  // the data directory's parent, where no catalog is read
  std::string data;
};

TEST_F(Esql, ConnectNeedsANameAnEntryAKnownProtocolADataDirectoryAndARunningServer) {
  struct Case {
    const char* what;
    const char* protocol;
    std::string options;
    long pid;
    int want;
    const char* parameter;
  } cases[] = {
      {"unknown protocol", "carrierpigeon", "datadir=" + data, getpid(), QS_SQL_UNKNOWN_PROTOCOL, "carrierpigeon"},
      {"no datadir", "qssoctcp", "k=1,b=2", getpid(), QS_SQL_NO_DATA_DIRECTORY, "esqlsrv"},
      {"relative datadir", "qssoctcp", "datadir=data", getpid(), QS_SQL_NO_DATA_DIRECTORY, "esqlsrv"},
      {"server gone", "qssoctcp", "datadir=" + data, 999999999, QS_SQL_SERVER_NOT_RUNNING, "esqlsrv"},
      {"among options", "qsipcshm", "k=1,datadir=" + data + ",b=2", getpid(), 0, ""},
  };
  for (const Case& c : cases) {
    putEntry(c.protocol, c.options);
    listen(c.pid);
    EXPECT_EQ(qsSqlConnectDefault(), c.want) << c.what;
    EXPECT_EQ(qsSqlca.sqlcode, c.want) << c.what;
    EXPECT_STREQ(qsSqlca.errorParameter, c.parameter) << c.what;
    qsSqlDisconnectCurrent();
  }
  // An OPTIONS value too long for its field is named as such, not taken
  // for a missing entry.
  putEntry("qssoctcp", "datadir=" + data);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Veltrano\\SQLHOSTS\\esqlsrv", 0, KEY_ALL_ACCESS, &key), 0);
  std::string options = "datadir=" + data + "," + std::string(4096, 'o');
  ASSERT_EQ(RegSetValueExA(key, "OPTIONS", 0, REG_SZ, reinterpret_cast<const BYTE*>(options.c_str()),
                           static_cast<DWORD>(options.size() + 1)),
            0);
  RegCloseKey(key);
  EXPECT_EQ(qsSqlConnectDefault(), QS_SQL_SQLHOSTS_TOO_LONG);
  EXPECT_STREQ(qsSqlca.errorParameter, "esqlsrv");
  putEntry("qssoctcp", "datadir=" + data);

  unlink((data + "/.server.pid").c_str());
  EXPECT_EQ(qsSqlConnectDefault(), QS_SQL_SERVER_NOT_RUNNING);

  listen(getpid());
  qsTestSetEnv("VELTRANOSERVER", nullptr);
  EXPECT_EQ(qsSqlConnectDefault(), QS_SQL_NO_SERVER_NAME);
  qsTestSetEnv("VELTRANOSERVER", "other");
  EXPECT_EQ(qsSqlConnectDefault(), QS_SQL_NO_SQLHOSTS_ENTRY);
  EXPECT_STREQ(qsSqlca.errorParameter, "other");
  qsTestSetEnv("VELTRANOSERVER", std::string(300, 's').c_str());
  EXPECT_EQ(qsSqlConnectDefault(), QS_SQL_SERVER_NAME_TOO_LONG);
  qsTestSetEnv("VELTRANOSERVER", "esqlsrv");
  EXPECT_EQ(qsSqlConnectDefault(), 0);
  EXPECT_STREQ(qsSqlCurrentServer(), "esqlsrv");
  EXPECT_EQ(qsSqlConnectDefault(), QS_SQL_ALREADY_CONNECTED);
  EXPECT_EQ(qsSqlDisconnectCurrent(), 0);
  EXPECT_EQ(qsSqlDisconnectCurrent(), QS_SQL_NOT_CONNECTED);
  EXPECT_EQ(qsSqlDatabase("logged"), QS_SQL_NOT_CONNECTED);
}

TEST_F(Esql, ADatabaseNameIsAnIdentifierNeverAPath) {
  // A catalog outside the data directory that a path could reach.
  run("../outside", "CREATE TABLE t (id INTEGER);");
  ASSERT_EQ(qsSqlConnectDefault(), 0);
  const char* bad[] = {"../outside", "..", "data/logged", "/tmp/x", "logged'", "a\"b", "a b", "", "1abc",
                       "logged.db", "a;b"};
  for (const char* name : bad) {
    EXPECT_EQ(qsSqlDatabase(name), QS_SQL_BAD_DATABASE_NAME) << name;
    EXPECT_STREQ(qsSqlca.errorParameter, name);
    EXPECT_STREQ(qsSqlCurrentDatabase(), "");
  }
  EXPECT_EQ(qsSqlDatabase(std::string(129, 'a').c_str()), QS_SQL_BAD_DATABASE_NAME);
  EXPECT_EQ(qsSqlDatabase(nullptr), QS_SQL_BAD_DATABASE_NAME);

  EXPECT_EQ(qsSqlDatabase("missing"), QS_SQL_DATABASE_NOT_FOUND);
  EXPECT_EQ(qsSqlca.isamError, ENOENT);
  // A file that is not a database is not one.
  FILE* f = fopen((data + "/junk.db").c_str(), "w");
  fputs("not a database at all, just some text that is long enough to have a header\n", f);
  fclose(f);
  EXPECT_EQ(qsSqlDatabase("junk"), QS_SQL_DATABASE_OPEN_FAILED);
  std::filesystem::create_directory(data + "/dir.db");
  EXPECT_EQ(qsSqlDatabase("dir"), QS_SQL_DATABASE_OPEN_FAILED);

  EXPECT_EQ(qsSqlDatabase("logged"), 0);
  EXPECT_STREQ(qsSqlCurrentDatabase(), "logged");
  // Opened read-only: nothing is written, nothing is created.
  EXPECT_EQ(qsSqlExecute("CREATE TABLE u (x INTEGER)"), QS_SQL_STATEMENT_FAILED);
  EXPECT_FALSE(std::filesystem::exists(data + "/missing.db"));
  EXPECT_EQ(qsSqlCloseDatabase(), 0);
  EXPECT_EQ(qsSqlCloseDatabase(), QS_SQL_NO_CURRENT_DATABASE);
}

// A link in the data directory is not followed, also to a catalog outside
// it.
TEST_F(Esql, ALinkAtACatalogsNameIsNotFollowed) {
  run("../outside", "CREATE TABLE t (id INTEGER);");
  ASSERT_EQ(qsSqlConnectDefault(), 0);
  if (!makeLink(top + "/outside.db", data + "/linked.db")) {
    ASSERT_TRUE(kOnWindows) << "no link made";
    GTEST_SKIP() << "no symbolic link could be made here (Wine's CreateSymbolicLinkA makes none; Windows asks a "
                    "privilege for one)";
  }
  EXPECT_EQ(qsSqlDatabase("linked"), QS_SQL_DATABASE_OPEN_FAILED);
  EXPECT_EQ(qsSqlca.isamError, ELOOP);
  EXPECT_STREQ(qsSqlCurrentDatabase(), "");
}

// A catalog of another account is read only when that account owns the
// data directory (the server's account).
TEST_F(Esql, ACatalogOfAnotherAccountIsReadOnlyWhenThatAccountOwnsTheDataDirectory) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows leaves a catalog's owner to the data directory's access control: the runtime checks no "
                  "owner there";
#else
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another account";
  ASSERT_EQ(qsSqlConnectDefault(), 0);
  ASSERT_EQ(chown((data + "/nolog.db").c_str(), 65534, 65534), 0);
  EXPECT_EQ(qsSqlDatabase("nolog"), QS_SQL_DATABASE_OPEN_FAILED);
  EXPECT_EQ(qsSqlca.isamError, EPERM);
  ASSERT_EQ(chown(data.c_str(), 65534, 65534), 0);
  EXPECT_EQ(qsSqlDatabase("nolog"), 0);
  ASSERT_EQ(chown(data.c_str(), 0, 0), 0);
#endif
}

#ifdef _WIN32
// A device name (nul, aux, com1, con) names the device in every directory,
// also with an extension: a database of that name is refused on the handle,
// before anything is read from it (a console would wait for input).
TEST_F(Esql, ADeviceAtACatalogsNameIsRefusedAtOnce) {
  ASSERT_EQ(qsSqlConnectDefault(), 0);
  for (const char* name : {"nul", "aux", "com1", "con"}) {
    EXPECT_EQ(qsSqlDatabase(name), QS_SQL_DATABASE_OPEN_FAILED) << name;
    EXPECT_STREQ(qsSqlCurrentDatabase(), "") << name;
  }
  EXPECT_EQ(qsSqlDatabase("nul"), QS_SQL_DATABASE_OPEN_FAILED);
  EXPECT_EQ(qsSqlca.isamError, EINVAL);
  EXPECT_EQ(qsSqlDatabase("logged"), 0);
}
#endif

// A server writing a catalog holds it for a moment: the runtime waits a
// little, then gives up with a clear code instead of blocking the agent.
TEST_F(Esql, ACatalogLockedByItsWriterFailsSoon) {
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open((data + "/logged.db").c_str(), &writer), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(writer, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  ASSERT_EQ(qsSqlConnectDefault(), 0);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(qsSqlDatabase("logged"), QS_SQL_DATABASE_OPEN_FAILED);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(ms, 200);  // it did wait for the writer
  EXPECT_LT(ms, 3000);
  ASSERT_EQ(sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(writer);
  EXPECT_EQ(qsSqlDatabase("logged"), 0);
}

// Someone with write access to the data directory swaps a FIFO in and out
// at a catalog's name: no open ever waits on it, whenever it arrives, and
// what is read is the file that was checked. An open still running after
// 200 ms waits on the FIFO: a helper then opens the FIFO's write end, so
// that the open ends and is counted instead of hanging the test.
TEST_F(Esql, AFifoSwappedOverACatalogNeverBlocksAnOpen) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no FIFO that can stand at a file's name (its named pipes have a namespace of their "
                  "own); devices at a catalog's name are its form of this, in ADeviceAtACatalogsNameIsRefusedAtOnce";
#else
  ASSERT_EQ(qsSqlConnectDefault(), 0);
  FifoSwap swap;
  ASSERT_TRUE(swap.start(data + "/logged.db", data + "/swap.fifo", 200));
  int opened = 0, refused = 0;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (std::chrono::steady_clock::now() < until && swap.caught == 0) {
    swap.callBegins();
    QsSqlHandle h;
    int rc = qsSqlOpenCatalogFile("logged", h);
    if (rc == 0) {
      // The file read is the catalog, never an empty stand-in.
      sqlite3_stmt* st = nullptr;
      int n = -1;
      if (sqlite3_prepare_v2(h.db, "select count(*) from t", -1, &st, nullptr) == SQLITE_OK &&
          sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int(st, 0);
      sqlite3_finalize(st);
      EXPECT_EQ(n, 3);
      opened++;
    } else {
      EXPECT_EQ(rc, QS_SQL_DATABASE_OPEN_FAILED);
      EXPECT_EQ(qsSqlca.isamError, EINVAL);  // the FIFO, refused on its descriptor
      refused++;
    }
    qsSqlCloseHandle(h);
    swap.callEnded();
  }
  swap.stop();
  EXPECT_EQ(swap.caught, 0);
  EXPECT_GT(opened, 0);
  EXPECT_GT(refused, 0);
#endif
}

TEST_F(Esql, DirtyReadIsolationNeedsATransactionLog) {
  const char* text = " set isolation to dirty read";
  connectAndOpen("logged");
  EXPECT_EQ(qsSqlExecute(text), 0);
  EXPECT_EQ(qsSqlExecute("SET  ISOLATION TO\tDIRTY READ"), 0);
  ASSERT_EQ(qsSqlDatabase("nolog"), 0);
  EXPECT_EQ(qsSqlExecute(text), QS_SQL_NO_LOGGING);
  // A database sysmaster does not list, and sysmaster itself, are logged.
  run("sysutils", "CREATE TABLE bar_action (act_aid INTEGER);");
  ASSERT_EQ(qsSqlDatabase("sysutils"), 0);
  EXPECT_EQ(qsSqlExecute(text), 0);
  ASSERT_EQ(qsSqlDatabase("sysmaster"), 0);
  EXPECT_EQ(qsSqlExecute(text), 0);
}

TEST_F(Esql, CursorFetchesEveryHostVariableTypeUntilNotFound) {
  connectAndOpen("logged");
  int32_t id = 0, minId = 1;
  char name[8], code[2];
  QsSqlText body = {nullptr, -1};
  QsSqlDatetime at;
  const QsSqlHostVar in[] = {{QS_SQL_INT32, &minId, 0}};
  const QsSqlHostVar out[] = {{QS_SQL_INT32, &id, 0},
                              {QS_SQL_STRING, name, sizeof name},
                              {QS_SQL_FIXCHAR, code, 1},
                              {QS_SQL_TEXT, &body, 0},
                              {QS_SQL_DATETIME, &at, 0}};
  ASSERT_EQ(qsSqlDeclare("c1", "select id, name, code, body, at from t where id >= ? order by id", in, 1, out, 5), 0);
  EXPECT_EQ(qsSqlDeclare("c1", "select 1", nullptr, 0, nullptr, 0), QS_SQL_CURSOR_DECLARED);
  EXPECT_EQ(qsSqlFetch("c1"), QS_SQL_CURSOR_NOT_OPEN);
  ASSERT_EQ(qsSqlOpen("c1"), 0);

  ASSERT_EQ(qsSqlFetch("c1"), 0);
  EXPECT_EQ(id, 1);
  EXPECT_STREQ(name, "one");  // trailing blanks go
  EXPECT_EQ(code[0], 'T');    // first byte only
  ASSERT_NE(body.data, nullptr);
  EXPECT_EQ(body.size, 10);
  EXPECT_STREQ(body.data, "first body");
  qsSqlFreeText(&body);
  EXPECT_STREQ(at.value, "1997-09-23 05:14:34");

  ASSERT_EQ(qsSqlFetch("c1"), 0);  // nulls
  EXPECT_EQ(id, 2);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(code[0], ' ');
  EXPECT_EQ(body.data, nullptr);
  EXPECT_EQ(body.size, -1);

  ASSERT_EQ(qsSqlFetch("c1"), 0);
  EXPECT_STREQ(name, "x' OR 1");  // cut to the buffer
  ASSERT_NE(body.data, nullptr);
  EXPECT_EQ(body.size, 0);
  qsSqlFreeText(&body);
  EXPECT_EQ(qsSqlFetch("c1"), QS_SQL_NOT_FOUND);
  EXPECT_EQ(qsSqlFetch("c1"), QS_SQL_NOT_FOUND);

  // Opened again with another input value, the rows start over.
  minId = 3;
  ASSERT_EQ(qsSqlClose("c1"), 0);
  ASSERT_EQ(qsSqlOpen("c1"), 0);
  ASSERT_EQ(qsSqlFetch("c1"), 0);
  EXPECT_EQ(id, 3);
  qsSqlFreeText(&body);
  EXPECT_EQ(qsSqlFree("c1"), 0);
  EXPECT_EQ(qsSqlOpen("c1"), QS_SQL_CURSOR_NOT_DECLARED);
}

TEST_F(Esql, ValuesAreBoundNeverPasted) {
  connectAndOpen("logged");
  char probe[16] = "x' OR 1=1";
  int32_t id = 0;
  const QsSqlHostVar in[] = {{QS_SQL_STRING, probe, sizeof probe}};
  const QsSqlHostVar out[] = {{QS_SQL_INT32, &id, 0}};
  EXPECT_EQ(qsSqlSelect("select id from t where name = ?", in, 1, out, 1), 0);
  EXPECT_EQ(id, 3);
  strcpy(probe, "' OR ''='");
  EXPECT_EQ(qsSqlSelect("select id from t where name = ?", in, 1, out, 1), QS_SQL_NOT_FOUND);
  // The prepared select is kept, and rebinds each time.
  strcpy(probe, "one");
  EXPECT_EQ(qsSqlSelect("select id from t where name = ?", in, 1, out, 1), QS_SQL_NOT_FOUND);  // stored padded
  EXPECT_EQ(qsSqlSelect("select id from t where name = ?", in, 0, out, 1), QS_SQL_SELECT_LIST_MISMATCH);
}

TEST_F(Esql, MalformedCatalogsFailWithClearCodes) {
  run("logged", "CREATE TABLE w (n TEXT); INSERT INTO w VALUES ('12x'); INSERT INTO w VALUES ('70000');");
  connectAndOpen("logged");
  int32_t a = 0, b = 0;
  int16_t small = 0;
  const QsSqlHostVar two[] = {{QS_SQL_INT32, &a, 0}, {QS_SQL_INT32, &b, 0}};
  EXPECT_EQ(qsSqlDeclare("c", "select missing_column from t", nullptr, 0, two, 1), QS_SQL_STATEMENT_FAILED);
  EXPECT_NE(strstr(qsSqlca.errorParameter, "missing_column"), nullptr) << qsSqlca.errorParameter;
  EXPECT_EQ(qsSqlDeclare("c", "select id from t", nullptr, 0, two, 2), QS_SQL_SELECT_LIST_MISMATCH);
  EXPECT_EQ(qsSqlDeclare("c", "select * from no_such_table", nullptr, 0, two, 1), QS_SQL_STATEMENT_FAILED);
  ASSERT_EQ(qsSqlDeclare("c", "select n from w", nullptr, 0, two, 1), 0);
  ASSERT_EQ(qsSqlOpen("c"), 0);
  // A value that does not convert costs its row only: the next fetch reads
  // the next row.
  EXPECT_EQ(qsSqlFetch("c"), QS_SQL_BAD_VALUE);  // not a number
  EXPECT_STREQ(qsSqlca.errorParameter, "column n is not a number");
  EXPECT_EQ(qsSqlFetch("c"), 0);
  EXPECT_EQ(a, 70000);
  EXPECT_EQ(qsSqlFetch("c"), QS_SQL_NOT_FOUND);
  const QsSqlHostVar sm[] = {{QS_SQL_INT16, &small, 0}};
  ASSERT_EQ(qsSqlDeclare("s", "select n from w where n = '70000'", nullptr, 0, sm, 1), 0);
  ASSERT_EQ(qsSqlOpen("s"), 0);
  EXPECT_EQ(qsSqlFetch("s"), QS_SQL_BAD_VALUE);  // out of range
  EXPECT_STREQ(qsSqlca.errorParameter, "column n is out of range");
  // A text cut to its host variable says so; padding that does not fit is
  // no cut; a UTF-8 text is cut at a character boundary, other bytes at the
  // byte.
  char name4[4];
  const QsSqlHostVar nm[] = {{QS_SQL_STRING, name4, sizeof name4}};
  struct {
    const char* column;
    const char* want;
    char warn;
  } texts[] = {{"name", "one", ' '},
               {"'x'' OR 1=1'", "x'", 'W'},
               {"'ca\xc3\xa9-'", "ca", 'W'},
               {"'c\xe6\x97\xa5'", "c", 'W'},
               {"'ab\xff\xfe'", "ab\xff", 'W'}};
  for (const auto& t : texts) {
    std::string sql = std::string("select ") + t.column + " from t where id = 1";
    const char* where = t.column;
    ASSERT_EQ(qsSqlSelect(sql.c_str(), nullptr, 0, nm, 1), 0) << where;
    EXPECT_STREQ(name4, t.want) << where;
    EXPECT_EQ(qsSqlca.sqlwarn[1], t.warn) << where;
    EXPECT_EQ(qsSqlca.sqlwarn[0], t.warn) << where;
    EXPECT_EQ(qsSqlca.firstCut, t.warn == 'W' ? 1 : 0) << where;
  }
  EXPECT_EQ(qsSqlFetch("nocursor"), QS_SQL_CURSOR_NOT_DECLARED);
  // Closing the database frees its cursors.
  ASSERT_EQ(qsSqlCloseDatabase(), 0);
  EXPECT_EQ(qsSqlOpen("c"), QS_SQL_CURSOR_NOT_DECLARED);
  EXPECT_EQ(qsSqlExecute("select 1"), QS_SQL_NO_CURRENT_DATABASE);
}

// A database opened again while its file is the same, unchanged file keeps
// its engine connection and its prepared statements, rebound at each use.
TEST_F(Esql, ADatabaseOpenedAgainUnchangedKeepsItsConnection) {
  int32_t id = 0, wanted = 0;
  const QsSqlHostVar in[] = {{QS_SQL_INT32, &wanted, 0}};
  const QsSqlHostVar out[] = {{QS_SQL_INT32, &id, 0}};
  const char* text = "select id from t where id >= ? order by id";
  connectAndOpen("logged");
  long opens = qsSqlConn.catalogOpens;
  for (wanted = 1; wanted <= 3; wanted++) {
    ASSERT_EQ(qsSqlDeclare("c", text, in, 1, out, 1), 0);
    ASSERT_EQ(qsSqlOpen("c"), 0);
    ASSERT_EQ(qsSqlFetch("c"), 0);
    EXPECT_EQ(id, wanted);
    // The same text as a select while the cursor holds its statement.
    id = 0;
    EXPECT_EQ(qsSqlSelect(text, in, 1, out, 1), 0);
    EXPECT_EQ(id, wanted);
    if (wanted == 2) {
      ASSERT_EQ(qsSqlFree("c"), 0);
    }
    // Closing frees the cursor that is still declared.
    ASSERT_EQ(qsSqlCloseDatabase(), 0);
    EXPECT_EQ(qsSqlOpen("c"), QS_SQL_CURSOR_NOT_DECLARED);
    ASSERT_EQ(qsSqlDatabase("logged"), 0);
    EXPECT_STREQ(qsSqlCurrentDatabase(), "logged");
  }
  ASSERT_EQ(qsSqlDatabase("logged"), 0);  // while it is current
  EXPECT_EQ(rowsOfT(), 3);
  EXPECT_EQ(qsSqlConn.catalogOpens, opens);

  // Only the database closed last is kept; a disconnect keeps none.
  ASSERT_EQ(qsSqlDatabase("nolog"), 0);
  ASSERT_EQ(qsSqlDatabase("logged"), 0);
  EXPECT_EQ(qsSqlConn.catalogOpens, opens + 2);
  ASSERT_EQ(qsSqlDisconnectCurrent(), 0);
  connectAndOpen("logged");
  EXPECT_EQ(qsSqlConn.catalogOpens, opens + 3);
}

// A catalog that changed between two opens is read as it is now: rewritten
// beside and renamed over (as the server writes its catalogs), written in
// place, or gone, with the codes a first opening gives. Only a change in
// place can happen on Windows, where the file the engine holds open cannot be
// replaced or removed.
TEST_F(Esql, ACatalogChangedBetweenTwoOpensIsReadAsItIsNow) {
  run("../outside", "CREATE TABLE t (id INTEGER);");
  std::string logged = data + "/logged.db";
  auto renameOver = [&](const std::string& from) {
    std::error_code ec;
    std::filesystem::rename(from, logged, ec);
    ASSERT_FALSE(ec) << ec.message();
  };
  struct Case {
    const char* what;
    bool replaces;
    std::function<void()> change;
    int want, isam, rows;
  } cases[] = {
      {"renamed over", true,
       [&] { run("fresh", "CREATE TABLE t (id INTEGER); INSERT INTO t VALUES (1), (2), (3), (4), (5);");
             renameOver(data + "/fresh.db"); }, 0, 0, 5},
      {"written in place", false, [&] { run("logged", "INSERT INTO t (id) VALUES (4);"); }, 0, 0, 4},
      {"removed", true, [&] { unlink(logged.c_str()); }, QS_SQL_DATABASE_NOT_FOUND, ENOENT, -1},
      {"a link now", true, [&] { unlink(logged.c_str());
                                 ASSERT_TRUE(makeLink(top + "/outside.db", logged)); },
       QS_SQL_DATABASE_OPEN_FAILED, ELOOP, -1},
      {"no database now", true,
       [&] { FILE* f = fopen((data + "/junk").c_str(), "w");
             fputs("not a database at all, just some text that is long enough for a header\n", f);
             fclose(f);
             renameOver(data + "/junk"); },
       QS_SQL_DATABASE_OPEN_FAILED, 0, -1},
  };
  // A new connection keeps no catalog open, so the next file can be made.
  auto reconnect = [&] {
    qsSqlDisconnectCurrent();
    ASSERT_EQ(qsSqlConnectDefault(), 0);
  };
  for (const Case& c : cases) {
    if (c.replaces && kOnWindows) continue;
    reconnect();
    unlink(logged.c_str());
    run("logged", "CREATE TABLE t (id INTEGER); INSERT INTO t VALUES (1), (2), (3);");
    ASSERT_EQ(qsSqlDatabase("logged"), 0) << c.what;
    EXPECT_EQ(rowsOfT(), 3) << c.what;
    ASSERT_EQ(qsSqlCloseDatabase(), 0);
    c.change();
    EXPECT_EQ(qsSqlDatabase("logged"), c.want) << c.what;
    EXPECT_EQ(qsSqlca.isamError, c.isam) << c.what;
    if (c.want == 0) {
      EXPECT_EQ(rowsOfT(), c.rows) << c.what;
    } else {
      EXPECT_STREQ(qsSqlCurrentDatabase(), "") << c.what;
    }
  }

  // Unchanged but held by its writer: the kept connection waits as an
  // opening would, then gives up with the same code.
  reconnect();
  unlink(logged.c_str());
  run("logged", "CREATE TABLE t (id INTEGER);");
  ASSERT_EQ(qsSqlDatabase("logged"), 0);
  ASSERT_EQ(qsSqlCloseDatabase(), 0);
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open(logged.c_str(), &writer), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(writer, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(qsSqlDatabase("logged"), QS_SQL_DATABASE_OPEN_FAILED);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(ms, 200);
  ASSERT_EQ(sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(writer);
  EXPECT_EQ(qsSqlDatabase("logged"), 0);
}

TEST_F(Esql, EveryCodeHasAMessageWithAtMostOneParameter) {
  const int codes[] = {QS_SQL_NO_LOGGING, QS_SQL_NO_SERVER_NAME, QS_SQL_NO_SQLHOSTS_ENTRY, QS_SQL_UNKNOWN_PROTOCOL,
                       QS_SQL_SERVER_NOT_RUNNING, QS_SQL_NO_DATA_DIRECTORY, QS_SQL_NOT_CONNECTED,
                       QS_SQL_SQLHOSTS_TOO_LONG, QS_SQL_SERVER_NAME_TOO_LONG, QS_SQL_ALREADY_CONNECTED, QS_SQL_BAD_DATABASE_NAME, QS_SQL_DATABASE_NOT_FOUND,
                       QS_SQL_DATABASE_OPEN_FAILED, QS_SQL_NO_CURRENT_DATABASE, QS_SQL_CURSOR_NOT_DECLARED,
                       QS_SQL_CURSOR_DECLARED, QS_SQL_CURSOR_NOT_OPEN, QS_SQL_STATEMENT_FAILED,
                       QS_SQL_SELECT_LIST_MISMATCH, QS_SQL_FETCH_FAILED, QS_SQL_TOO_MANY_HOST_VARIABLES, QS_SQL_BAD_VALUE,
                       QS_SQL_NO_MEMORY, QS_SQL_BAD_DATETIME, QS_SQL_BAD_DATE, ENOENT, ELOOP};
  for (int code : codes) {
    char text[257];
    ASSERT_EQ(qsSqlMessageText(code, text, sizeof text), 0) << code;
    int conversions = 0;
    for (const char* p = strchr(text, '%'); p != nullptr; p = strchr(p + 2, '%')) {
      if (p[1] == '%') continue;
      EXPECT_EQ(p[1], 's') << code << ": " << text;
      conversions++;
    }
    EXPECT_LE(conversions, 1) << text;
  }
  char text[8];
  EXPECT_EQ(qsSqlMessageText(-9999, text, sizeof text), -1);
  EXPECT_EQ(qsSqlMessageText(0, text, sizeof text), -1);
  EXPECT_EQ(qsSqlMessageText(QS_SQL_NOT_FOUND, text, sizeof text), -1);
}

TEST_F(Esql, DatetimeAndDateToText) {
  struct {
    const char* in;
    int want;
    const char* text;
  } datetimes[] = {
      {"1997-09-23 05:14:34", 0, "1997-09-23 05:14:34"},
      {"2000-02-29 23:59:59", 0, "2000-02-29 23:59:59"},
      {"1900-02-29 00:00:00", QS_SQL_BAD_DATETIME, ""},
      {"1997-13-01 00:00:00", QS_SQL_BAD_DATETIME, ""},
      {"1997-09-23 24:00:00", QS_SQL_BAD_DATETIME, ""},
      {"1997-09-23", QS_SQL_BAD_DATETIME, ""},
      {"1997-09-23 05:14:34x", QS_SQL_BAD_DATETIME, ""},
      {"", QS_SQL_BAD_DATETIME, ""},
  };
  for (const auto& c : datetimes) {
    QsSqlDatetime dt;
    snprintf(dt.value, sizeof dt.value, "%s", c.in);
    char out[32] = "";
    EXPECT_EQ(qsSqlDtToAsc(&dt, out), c.want) << c.in;
    if (c.want == 0) {
      EXPECT_STREQ(out, c.text);
    }
  }
  EXPECT_EQ(qsSqlDtToAsc(nullptr, nullptr), QS_SQL_BAD_DATETIME);

  struct {
    const char* dbdate;
    int32_t day;
    const char* text;
  } dates[] = {
      {nullptr, 1, "01/01/1900"},       {nullptr, 35695, "09/23/1997"}, {"DMY4-", 35695, "23-09-1997"},
      {"Y4MD.", 35695, "1997.09.23"},   {"MDY2/", 35695, "09/23/97"},   {"DMY40", 35695, "23091997"},
      {"nonsense", 35695, "09/23/1997"}, {nullptr, 0, "12/31/1899"},
  };
  for (const auto& c : dates) {
    qsTestSetEnv("DBDATE", c.dbdate);
    char out[16] = "";
    EXPECT_EQ(qsSqlDateToAsc(c.day, out), 0) << c.day;
    EXPECT_STREQ(out, c.text) << (c.dbdate ? c.dbdate : "default");
  }
  char out[16];
  EXPECT_EQ(qsSqlDateToAsc(-700000, out), QS_SQL_BAD_DATE);
  EXPECT_EQ(qsSqlDateToAsc(3000000, out), QS_SQL_BAD_DATE);
}

}  // namespace
