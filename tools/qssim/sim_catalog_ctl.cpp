// Control commands that change the server's catalogs.
#include "tools/qssim/sim_catalog_ctl.h"

#include <errno.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "oslib/shm_layout.h"
#include "tools/qssim/sim_host.h"
#include "tools/qssim/sim_install.h"

namespace {

// Parses the words of a control command, changes the model in memory and has the catalog databases
// rewritten from it. simCatalogCommand picks a handler by the first two words; a handler checks
// its arguments before it touches the model and answers with a reply that starts with "OK" or
// "ERR". That prefix decides whether the catalogs are written. If the writing fails, the model
// goes back to a copy taken before the handler ran, so a command answered with an error leaves no
// change in the model.
std::string simCatalogErr(const std::string& text) { return "ERR " + text; }

// Base 0 lets the text choose its base: "16", "0x10" and "020" all give 16. The whole text must be
// a number, so "12x" and an empty word fail. errno is cleared first because strtoll reports an
// out-of-range value through it. out is written even when the result is false.
bool simCatalogInt(const std::string& s, long long& out) {
  char* end = nullptr;
  errno = 0;
  out = std::strtoll(s.c_str(), &end, 0);
  return !s.empty() && end != nullptr && *end == '\0' && errno == 0;
}

// The pointer leads to the entry in the model itself, so a change made through it changes the
// model. Names are compared exactly, with case.
SimDatabase* simFindDatabase(SimModel& m, const std::string& name) {
  for (SimDatabase& d : m.databases)
    if (d.name == name) return &d;
  return nullptr;
}

// The next free partition number of a dbspace: past every one in use there.
uint32_t simNextPartnum(const SimModel& m, int dbspace) {
  // The serial is the low 20 bits of a partition number and the dbspace sits above them. If the
  // highest serial in dbspace 2 is 0x105, the result is 0x200106; a dbspace with nothing in use
  // starts at serial 1.
  uint32_t serial = 0;
  auto see = [&](uint32_t partnum) {
    if (static_cast<int>(qsShmPartnumDbspace(partnum)) == dbspace) serial = std::max(serial, partnum & 0xFFFFFu);
  };
  // Databases, tables and fragments draw on one numbering, so all three have to be looked at;
  // leaving one out could hand out a number twice.
  for (const SimDatabase& d : m.databases) {
    see(d.partnum);
    for (const SimTable& t : d.tables) {
      see(t.partnum);
      for (const SimFragment& f : t.fragments) see(f.partnum);
    }
  }
  return (static_cast<uint32_t>(dbspace) << 20) | (serial + 1);
}

// table add DATABASE NAME [TYPE [DBSPACE]]: a new table after the others,
// with the next tabid; answers the tabid.
std::string simTableAdd(SimModel& m, const std::vector<std::string>& w) {
  const char* usage = "usage: table add DATABASE NAME [T|V|P|S [DBSPACE]]";
  // The words include "table" and "add", so the database is w[2], the name w[3], and the two
  // optional words bring the count to 6.
  if (w.size() < 4 || w.size() > 6) return simCatalogErr(usage);
  SimDatabase* db = simFindDatabase(m, w[2]);
  if (db == nullptr) return simCatalogErr("no database " + w[2]);
  if (w[3].empty() || w[3].size() > 18) return simCatalogErr("a table name has 1 to 18 characters");
  for (const SimTable& t : db->tables)
    if (t.name == w[3]) return simCatalogErr("table " + w[3] + " exists");
  SimTable t;
  t.name = w[3];
  t.owner = db->owner;
  if (w.size() >= 5) {
    // The length is tested first because the search looks at one letter: without it "TX" would
    // pass as T.
    if (w[4].size() != 1 || std::string("TVPS").find(w[4][0]) == std::string::npos) return simCatalogErr(usage);
    t.tabType = w[4][0];
  }
  std::string dbspace = w.size() >= 6 ? w[5] : db->dbspace;
  int number = simDbspaceNumber(m, dbspace);
  // Number 0 stands for a dbspace that was not found, so no table is made in it.
  if (number == 0) return simCatalogErr("no dbspace " + dbspace);
  t.dbspace = dbspace;
  t.tabid = 100;
  // Takes one more than the highest tabid, and at least 100. With tables 100 and 107 the new one
  // gets 108; the gap between them is not filled.
  for (const SimTable& x : db->tables) t.tabid = std::max(t.tabid, x.tabid + 1);
  // Day 1 is 1900-01-01, so 1970-01-01 is day 25568.
  t.createdDay = static_cast<int>(time(nullptr) / 86400 + 25568);
  // Types V and P get partition number 0, which simWriteCatalogs takes as "no storage" and gives
  // no partition header row.
  t.partnum = t.tabType == 'T' || t.tabType == 'S' ? simNextPartnum(m, number) : 0;
  db->tables.push_back(t);
  return "OK " + std::to_string(t.tabid);
}

// table drop DATABASE NAME
std::string simTableDrop(SimModel& m, const std::vector<std::string>& w, bool* memoryChanged) {
  if (w.size() != 4) return simCatalogErr("usage: table drop DATABASE NAME");
  SimDatabase* db = simFindDatabase(m, w[2]);
  if (db == nullptr) return simCatalogErr("no database " + w[2]);
  auto it = std::find_if(db->tables.begin(), db->tables.end(), [&](const SimTable& t) { return t.name == w[3]; });
  if (it == db->tables.end()) return simCatalogErr("no table " + w[2] + ":" + w[3]);
  db->tables.erase(it);
  *memoryChanged = true;
  return "OK";
}

// backup add OBJECT [TYPE [STATUS [LEVEL [END]]]]: the next action, of the
// object's id when it was backed up before; answers "ACTION OBJECT".
std::string simBackupAdd(SimModel& m, const std::vector<std::string>& w) {
  const char* usage = "usage: backup add OBJECT [TYPE [STATUS [LEVEL [\"YYYY-MM-DD hh:mm:ss\"]]]]";
  if (w.size() < 3 || w.size() > 7 || w[2].empty() || w[2].size() > 19) return simCatalogErr(usage);
  SimBackup b;
  b.object = w[2];
  long long v = 0;
  if (w.size() >= 4) b.objectType = w[3];
  if (w.size() >= 5) {
    if (!simCatalogInt(w[4], v)) return simCatalogErr(usage);
    b.status = static_cast<int>(v);
  }
  if (w.size() >= 6) {
    if (!simCatalogInt(w[5], v) || v < 0) return simCatalogErr(usage);
    b.level = static_cast<int>(v);
  }
  if (w.size() >= 7) {
    int y, mo, d, h, mi, s;
    char extra;
    // The %c catches text after the seconds: "2024-02-01 10:00:00" converts 6 items, the same with
    // a trailing "x" converts 7 and is refused.
    if (std::sscanf(w[6].c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &extra) != 6)
      return simCatalogErr(usage);
    b.end = w[6];
  } else {
    time_t now = time(nullptr);
    struct tm tm;
    simUtcTime(now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    b.end = text;
  }
  int objects = 0;
  for (const SimBackup& x : m.backups) {
    // One pass finds the highest action number, the highest object number and the number this
    // object already has. With actions up to 7 and objects up to 3, a new object gets action 8 and
    // object 4, while a known object keeps its own number.
    b.actionId = std::max(b.actionId, x.actionId);
    objects = std::max(objects, x.objectId);
    if (x.object == b.object) b.objectId = x.objectId;
  }
  b.actionId++;
  if (b.objectId == 0) b.objectId = objects + 1;
  m.backups.push_back(b);
  return "OK " + std::to_string(b.actionId) + " " + std::to_string(b.objectId);
}

}  // namespace

std::string simCatalogCommand(SimModel& model, const std::string& dir, const std::vector<std::string>& words,
                              bool* memoryChanged) {
  *memoryChanged = false;
  // A full copy, since the handlers change the model directly and it may have to be put back.
  SimModel before = model;
  std::string reply;
  if (words.size() >= 2 && words[0] == "table" && words[1] == "add")
    reply = simTableAdd(model, words);
  else if (words.size() >= 2 && words[0] == "table" && words[1] == "drop")
    reply = simTableDrop(model, words, memoryChanged);
  else if (words.size() >= 2 && words[0] == "backup" && words[1] == "add")
    reply = simBackupAdd(model, words);
  else
    reply = simCatalogErr("usage: table add|drop ... | backup add ...");
  // An error reply comes from a handler that changed nothing, so there is nothing to write.
  if (reply.compare(0, 2, "OK") != 0) return reply;
  std::string error;
  if (!simWriteCatalogs(dir, model, error)) {
    model = before;
    *memoryChanged = false;
    return simCatalogErr(error);
  }
  return reply;
}
