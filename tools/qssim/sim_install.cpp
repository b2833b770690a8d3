// Installation files and catalog databases of the simulated server.
#include "tools/qssim/sim_install.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "oslib/shm_layout.h"
#include "tools/qssim/sim_host.h"

namespace {

// Puts the finished file tmp in place of path. std::rename would do on
// POSIX, but the Windows C library's refuses to replace an existing file.
bool simReplaceFile(const std::string& tmp, const std::string& path, std::string* why) {
  // The error_code form reports a failure through ec and does not throw; why may be null when the
  // caller has a message of its own.
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  if (ec && why != nullptr) *why = ec.message();
  return !ec;
}

// Writes to path + ".tmp" and renames, so a reader finds the old file or the new one and not half
// of it. Binary mode keeps "\n" as one byte on Windows too.
bool simWriteText(const std::string& path, const std::string& text, std::string& error) {
  std::string tmp = path + ".tmp";
  std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
  out << text;
  // Closed before the test, because buffered text may fail to reach the disk only now, and because
  // Windows does not rename a file that is still open.
  out.close();
  if (!out || !simReplaceFile(tmp, path, nullptr)) {
    error = "cannot write " + path;
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

// Callers want the text left in buf; the return value is just its first character. Eight digits
// are padded with zeros, as in 0x0C000000, so buf needs 11 bytes with the terminator.
char simHex(uint32_t v, char* buf, size_t n) {
  std::snprintf(buf, n, "0x%08X", v);
  return buf[0];
}

}  // namespace

std::string simConfigPath(const std::string& dir, const SimModel& m) { return dir + "/etc/" + m.server.configFile; }
std::string simInfoPath(const std::string& dir, const SimModel& m) { return dir + "/etc/.infos." + m.server.name; }
std::string simDataDir(const std::string& dir) { return dir + "/data"; }
std::string simListenerPath(const std::string& dir) { return simDataDir(dir) + "/.server.pid"; }

// Makes the directories, then writes the configuration file, its template and the message file,
// and stops at the first failure with error set.
bool simWriteInstallFiles(const std::string& dir, const SimModel& m, std::string& error) {
  // The empty entry is the installation directory itself; it comes first because the others are
  // made inside it.
  for (const char* sub : {"", "/etc", "/msg", "/data"})
    if (!simMakeDir(dir + sub, error)) return false;
  const SimServer& s = m.server;
  char base[16];
  simHex(s.shmBase, base, sizeof base);
  int logs = static_cast<int>(m.logs.size());
  // The first dbspace and the first chunk of the model serve as the root; fixed names stand in
  // when the model has none.
  std::string rootName = m.dbspaces.empty() ? "rootspace" : m.dbspaces[0].name;
  std::string rootPath = m.chunks.empty() ? "/qestra/chunks/root" : m.chunks[0].path;
  // Parameters in file order; the scenario may change any but the two that
  // tie the file to the server's memory.
  std::vector<std::pair<std::string, std::string>> params = {
      {"ROOTNAME", rootName},
      {"ROOTPATH", rootPath},
      {"ROOTOFFSET", "0"},
      {"ROOTSIZE", "20000"},
      {"MIRROR", "0"},
      {"PHYSDBS", rootName},
      {"PHYSFILE", std::to_string(m.physLog.pages)},
      {"LOGFILES", std::to_string(logs)},
      {"LOGSMAX", std::to_string(logs > 6 ? logs : 6)},
      {"LOGSIZE", "500"},
      {"MSGPATH", dir + "/qestra.log"},
      {"DBSERVERNAME", s.name},
      {"NETTYPE", s.protocol + ",1,50,NET"},
      {"LOCKS", "2000"},
      {"BUFFERS", "1000"},
      {"NUMCPUVPS", "1"},
      {"CKPTINTVL", "300"},
      {"DBSPACETEMP", ""},
  };
  // A parameter the scenario sets replaces the value in place and so keeps its position in the
  // file; an unknown one is added at the end.
  for (const auto& [k, v] : s.config) {
    bool replaced = false;
    for (auto& p : params)
      if (p.first == k) {
        p.second = v;
        replaced = true;
      }
    if (!replaced) params.push_back({k, v});
  }
  std::string text = "# Configuration of server " + s.name + " (written by qssim)\n";
  for (const auto& [k, v] : params) {
    // The server number and memory base are skipped here because they are written below from the
    // model, whatever the scenario says. An empty value drops the line, so a scenario can remove a
    // parameter by setting it to nothing.
    if (k == "SERVERNUM" || k == "SHMBASE" || v.empty()) continue;
    text += k + " " + v + "\n";
  }
  // Raw lines are copied unchecked, after the parameters and before the two fixed lines that end
  // the file.
  for (const std::string& line : s.configLines) text += line + "\n";
  text += "SERVERNUM " + std::to_string(s.number) + "\n";
  text += std::string("SHMBASE ") + base + "\n";
  if (!simWriteText(simConfigPath(dir, m), text, error)) return false;

  std::string tmpl =
      "# Qestra configuration template: copy it to a file of your own and set\n"
      "# QSCONFIG to its name.\n"
      "ROOTNAME rootspace\nROOTPATH /qestra/chunks/root\nROOTOFFSET 0\nROOTSIZE 20000\n"
      "LOGFILES 6\nLOGSIZE 500\nDBSERVERNAME qestra1\nSERVERNUM 0\nSHMBASE 0x0C000000\n";
  if (!simWriteText(dir + "/etc/qsconfig.std", tmpl, error)) return false;

  // One message a line: number, tab, text. The doubled backslash puts the two characters \n into
  // the file as part of the text; the real newline after them ends the entry.
  std::string msg =
      "# Qestra messages\n"
      "1501\tThe root and mirror chunks overlap.\\n\n"
      "1502\tCannot find the configuration template %s (error %d).\\n\n"
      "1531\tIllegal NETTYPE value %s.\\n\n"
      "1550\tDS_TOTAL_MEMORY %d changed to %d.\\n\n"
      "1783\tCannot read the configuration file %s.\\n\n"
      "16530\tCannot map the first piece of segment %d (error %d).\\n\n"
      "16532\tCannot map a piece of segment %d (error %d).\\n\n"
      "16540\tCannot unmap a piece of segment %d (error %d).\\n\n";
  return simWriteText(dir + "/msg/qestra.msg", msg, error);
}

// The information file is a row of fixed-size records: the server with its number and memory base,
// the configuration path, and the sqlhosts value.
bool simWriteInfoFile(const std::string& dir, const SimModel& m, std::string& error) {
  std::string bytes;
  // The record starts as zeros and the value is cut so that its last byte stays zero, which keeps
  // a long path terminated. shmBase is stored for the server record alone and ignored for the
  // others.
  auto record = [&](int16_t type, const void* value, size_t n, uint32_t shmBase) {
    uint8_t rec[INFOREC_BYTES] = {};
    qsShmPut16(rec, INFOREC_TYPE, static_cast<uint16_t>(type));
    std::memcpy(rec + INFOREC_VALUE, value, n < INFOREC_BYTES - INFOREC_VALUE - 1 ? n : INFOREC_BYTES - INFOREC_VALUE - 1);
    if (type == INFOREC_TYPE_SERVER) qsShmPut32(rec, INFOREC_SHMBASE, shmBase);
    bytes.append(reinterpret_cast<const char*>(rec), sizeof rec);
  };
  // Copied into a 32-bit variable because the record takes the raw bytes, so their number must be
  // fixed.
  int32_t number = m.server.number;
  record(INFOREC_TYPE_SERVER, &number, sizeof number, m.server.shmBase);
  std::string config = simConfigPath(dir, m);
  record(INFOREC_TYPE_CONFIG, config.c_str(), config.size(), 0);
  record(INFOREC_TYPE_SQLHOSTS, m.server.sqlhosts.c_str(), m.server.sqlhosts.size(), 0);
  // The client runtime connects only while the server's process id is in
  // its data directory.
  if (!simWriteText(simListenerPath(dir), std::to_string(simProcessId()) + "\n", error)) return false;
  // Written last, so the information file appears only after the process id has been stored.
  return simWriteText(simInfoPath(dir, m), bytes, error);
}

// Results are ignored: a file that is already gone is as good as one removed here.
void simRemoveInfoFile(const std::string& dir, const SimModel& m) {
  std::remove(simInfoPath(dir, m).c_str());
  std::remove(simListenerPath(dir).c_str());
}

namespace {

// One catalog while it is being written. The first failure clears ok and sets *error; later calls
// still run but keep that first message, so callers can issue a series of inserts and look at ok
// once at the end. error points to the caller's string, which must outlive this object.
struct SimDb {
  sqlite3* db = nullptr;
  std::string* error;
  bool ok = true;
  std::string path;  // the catalog file; written as path + ".tmp" until closed

  // sql may hold several statements; SQLite stops at the first that fails. The result is the state
  // of the whole catalog, so it is false after an earlier failure even if this statement worked.
  bool exec(const char* sql) {
    char* msg = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
      if (ok) *error = std::string("catalog: ") + (msg ? msg : "error") + " in: " + sql;
      ok = false;
    }
    sqlite3_free(msg);
    return ok;
  }
  // Inserts one row; values are bound in order (int64 or text).
  struct Value {
    bool isText;
    int64_t n;
    std::string t;
    // These constructors are left implicit so that a row can be written as a plain list mixing
    // numbers and text.
    Value(int64_t v) : isText(false), n(v) {}
    Value(int v) : isText(false), n(v) {}
    // Widened to 64 bits without a sign, so a partition number such as 0x80000001 is stored as a
    // positive number.
    Value(uint32_t v) : isText(false), n(v) {}
    Value(const std::string& v) : isText(true), n(0), t(v) {}
    Value(const char* v) : isText(true), n(0), t(v) {}
  };
  // SQLite counts parameters from 1. The list must have one value for each "?" of the statement,
  // in the same order.
  void insert(sqlite3_stmt* st, std::initializer_list<Value> values) {
    int i = 1;
    for (const Value& v : values) {
      // SQLITE_TRANSIENT makes SQLite copy the text, because the binding stays on the statement
      // after the values of this call are gone.
      if (v.isText) sqlite3_bind_text(st, i, v.t.c_str(), -1, SQLITE_TRANSIENT);
      else sqlite3_bind_int64(st, i, v.n);
      ++i;
    }
    if (sqlite3_step(st) != SQLITE_DONE && ok) {
      *error = std::string("catalog: ") + sqlite3_errmsg(db);
      ok = false;
    }
    // Makes the statement ready for the next row.
    sqlite3_reset(st);
  }
  // The caller finalizes the statement before simClose, since sqlite3_close refuses a connection
  // that still has statements.
  sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK && ok) {
      *error = std::string("catalog: ") + sqlite3_errmsg(db);
      ok = false;
    }
    return st;
  }
};

// A catalog is written beside its file and renamed over it once complete,
// so a reader never sees half a catalog.
bool simOpenFresh(const std::string& path, SimDb& d) {
  d.path = path;
  std::string tmp = path + ".tmp";
  // Left from an interrupted run, the file would already hold the tables and CREATE TABLE would
  // fail.
  std::remove(tmp.c_str());
  if (sqlite3_open(tmp.c_str(), &d.db) != SQLITE_OK) {
    *d.error = "cannot create " + tmp;
    // SQLite hands out a connection even when opening fails, and it has to be closed too.
    sqlite3_close(d.db);
    d.db = nullptr;
    return false;
  }
  d.exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN");
  return d.ok;
}

// Commits, closes and moves the file into place. After any failure the temporary file is removed
// and the previous catalog stays as it was. The connection is closed before the rename, which
// Windows would refuse for an open file.
bool simClose(SimDb& d) {
  d.exec("COMMIT");
  sqlite3_close(d.db);
  std::string tmp = d.path + ".tmp";
  std::string why;
  if (d.ok && !simReplaceFile(tmp, d.path, &why)) {
    *d.error = "cannot rename " + tmp + ": " + why;
    d.ok = false;
  }
  if (!d.ok) std::remove(tmp.c_str());
  return d.ok;
}

// Makes a one-character string. Two buffers take turns, so two results can be in use together; a
// third call overwrites the first. A zero character gives an empty string.
const char* simLetter(char c) {
  static char buf[2][2];
  static int which = 0;
  which ^= 1;
  buf[which][0] = c;
  buf[which][1] = '\0';
  return buf[which];
}

}  // namespace

// Writes sysmaster, then sysutils, then one file per database, each in its own block with its own
// SimDb. It returns at the first failure, so catalogs later in the order are then not reached.
bool simWriteCatalogs(const std::string& dir, const SimModel& m, std::string& error) {
  std::string data = simDataDir(dir);
  if (!simMakeDir(data, error)) return false;
  {
    SimDb d{nullptr, &error, true, ""};
    if (!simOpenFresh(data + "/sysmaster.db", d)) return false;
    d.exec("CREATE TABLE sysdbspartn (name TEXT, owner TEXT, partnum INTEGER, flags INTEGER, created INTEGER, rowid INTEGER);"
           "CREATE TABLE sysptnhdr (partnum INTEGER PRIMARY KEY, flags INTEGER, nextns INTEGER, nptotal INTEGER, npused INTEGER, nrows INTEGER);");
    sqlite3_stmt* db = d.prepare("INSERT INTO sysdbspartn VALUES (?,?,?,?,?,?)");
    sqlite3_stmt* ph = d.prepare("INSERT INTO sysptnhdr VALUES (?,0,?,?,?,0)");
    for (const SimDatabase& x : m.databases) {
      d.insert(db, {x.name, x.owner, x.partnum, x.flags, x.created, x.rowid});
      // The database's own partition has fixed sizes: 1 extent, 8 pages allocated and 4 used. The
      // systables row below gives the same 4 used pages for it.
      d.insert(ph, {x.partnum, 1, 8, 4});
      for (const SimTable& t : x.tables) {
        // partnum is the primary key, so a second table without storage would collide on 0 if such
        // tables were not left out.
        if (t.partnum != 0) d.insert(ph, {t.partnum, t.extents, t.pagesAllocated, t.pagesUsed});
        for (const SimFragment& f : t.fragments) d.insert(ph, {f.partnum, f.extents, f.pagesAllocated, f.pagesUsed});
      }
    }
    sqlite3_finalize(db);
    sqlite3_finalize(ph);
    if (!simClose(d)) return false;
  }
  {
    SimDb d{nullptr, &error, true, ""};
    if (!simOpenFresh(data + "/sysutils.db", d)) return false;
    d.exec("CREATE TABLE bar_action (act_aid INTEGER, act_oid INTEGER, act_type INTEGER, act_status INTEGER, act_start TEXT, act_end TEXT);"
           "CREATE TABLE bar_object (obj_srv_name TEXT, obj_oid INTEGER, obj_name TEXT, obj_type TEXT);"
           "CREATE TABLE bar_instance (ins_aid INTEGER, ins_oid INTEGER, ins_level INTEGER);");
    sqlite3_stmt* act = d.prepare("INSERT INTO bar_action VALUES (?,?,1,?,?,?)");
    sqlite3_stmt* obj = d.prepare("INSERT INTO bar_object VALUES (?,?,?,?)");
    sqlite3_stmt* ins = d.prepare("INSERT INTO bar_instance VALUES (?,?,?)");
    // Which objects already have their row: one backed up three times gets three actions but one
    // bar_object row.
    std::map<int, bool> objects;
    for (const SimBackup& b : m.backups) {
      // The model has one time per backup, so it serves as both start and end.
      d.insert(act, {b.actionId, b.objectId, b.status, b.end, b.end});
      if (!objects[b.objectId]) d.insert(obj, {m.server.name, b.objectId, b.object, b.objectType});
      objects[b.objectId] = true;
      // An action with a status other than 0 gets no instance row.
      if (b.status == 0) d.insert(ins, {b.actionId, b.objectId, b.level});
    }
    sqlite3_finalize(act);
    sqlite3_finalize(obj);
    sqlite3_finalize(ins);
    if (!simClose(d)) return false;
  }
  for (const SimDatabase& x : m.databases) {
    SimDb d{nullptr, &error, true, ""};
    if (!simOpenFresh(data + "/" + x.name + ".db", d)) return false;
    d.exec("CREATE TABLE systables (tabname TEXT, owner TEXT, partnum INTEGER, tabid INTEGER, rowsize INTEGER,"
           " ncols INTEGER, nindexes INTEGER, nrows INTEGER, created INTEGER, version INTEGER, tabtype TEXT,"
           " locklevel TEXT, npused INTEGER, fextsize INTEGER, nextsize INTEGER, flags INTEGER, site TEXT, dbname TEXT);"
           "CREATE TABLE sysfragments (fragtype TEXT, tabid INTEGER, indexname TEXT, colno INTEGER, partn INTEGER,"
           " strategy TEXT, location TEXT, evalpos INTEGER, exprtext TEXT, flags INTEGER, dbspace TEXT, npused INTEGER, nrows INTEGER);");
    // The first 13 columns are bound by each insert; the extent sizes, flags, site and database
    // name are the same for every row and so are part of the statement.
    sqlite3_stmt* tab = d.prepare("INSERT INTO systables VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,16,16,0,'','')");
    sqlite3_stmt* frag = d.prepare("INSERT INTO sysfragments VALUES (?,?,?,0,?,?,'L',?,?,0,?,?,0)");
    // The catalog's own table and the pseudo-rows that carry no storage.
    d.insert(tab, {"systables", x.owner, x.partnum, 1, 500, 18, 2, static_cast<int>(x.tables.size()) + 3, 45000,
                   65537, "T", "R", 4});
    // The pseudo-rows use tabids 97 to 99, below 100, where simTableAdd starts numbering.
    d.insert(tab, {" VERSION", x.owner, 0, 98, 0, 0, 0, 0, 45000, 0, " ", " ", 0});
    d.insert(tab, {" GL_COLLATE", x.owner, 0, 99, 0, 0, 0, 0, 45000, 0, " ", " ", 0});
    // A pseudo-row that has a type but no lock level.
    d.insert(tab, {" GL_CTYPE", x.owner, 0, 97, 0, 0, 0, 0, 45000, 0, "T", " ", 0});
    for (const SimTable& t : x.tables) {
      // The version is made from the tabid: table 100 gets 100 * 65536 + 1 = 6553601. The
      // systables row follows the same rule with tabid 1, hence its 65537.
      d.insert(tab, {t.name, t.owner, t.partnum, t.tabid, t.rowSize, t.columns, t.indexes, t.rows, t.createdDay,
                     t.tabid * 65536 + 1, simLetter(t.tabType), simLetter(t.lockLevel), t.pagesUsed});
      for (const SimFragment& f : t.fragments)
        d.insert(frag, {simLetter(f.fragType), t.tabid, f.indexName, f.partnum, simLetter(f.strategy), f.evalPos,
                        f.expression, f.dbspace, f.pagesUsed});
    }
    sqlite3_finalize(tab);
    sqlite3_finalize(frag);
    if (!simClose(d)) return false;
  }
  return true;
}
