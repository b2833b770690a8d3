// Large scenarios from counts.
#include "tools/qssim/sim_generate.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>

using nlohmann::json;

// Builds a JSON scenario from the counts and writes it to standard output or to a file. Dbspaces,
// chunks and logs come first, then databases with their tables, then sessions and backups. The
// later parts refer to earlier ones by names made from loop numbers, such as "db3" or "tab0", so
// both sides must form those names alike. Nothing is random: the same counts give the same text.
bool simGenerate(const SimGenerateCounts& c, const std::string& path, std::string& error) {
  json doc;
  doc["server"] = {{"name", c.name}, {"number", c.number}, {"shmBase", "0x0C000000"}, {"mode", 3},
                   {"counters", {{"diskReads", 123456}, {"diskWrites", 65432}, {"commits", 9999}}}};
  doc["memory"] = {{"pieceSize", 1048576}, {"segments", 2}};
  // Up to four dbspaces, but no more than there are chunks, so that each has a chunk of its own: 2
  // chunks give 2 dbspaces, 9 chunks give 4.
  int dbspaces = c.chunks < 4 ? c.chunks : 4;
  json spaces = json::array(), chunks = json::array(), logs = json::array();
  for (int d = 1; d <= dbspaces; ++d)
    spaces.push_back({{"number", d}, {"name", d == 1 ? std::string("rootspace") : "dbs" + std::to_string(d)}});
  for (int k = 1; k <= c.chunks; ++k) {
    // Chunks go round the dbspaces in turn: with 4 dbspaces, chunk 5 is back in dbspace 1.
    json ch = {{"number", k}, {"dbspaceNumber", (k - 1) % dbspaces + 1}, {"size", 100000}, {"free", 40000 + k}};
    if (k % 2 == 0) ch["mirror"] = {{"path", "/qestra/mirror/chunk" + std::to_string(k)}};
    chunks.push_back(ch);
  }
  for (int l = 1; l <= c.logs; ++l)
    logs.push_back({{"id", l}, {"flags", l == c.logs ? 3 : 5}, {"fillTime", l == c.logs ? 0 : 1700000000 + l}});
  doc["dbspaces"] = spaces;
  doc["chunks"] = chunks;
  doc["logs"] = logs;
  json dbs = json::array();
  for (int d = 1; d <= c.databases; ++d) {
    json tables = json::array();
    for (int t = 0; t < c.tables; ++t) {
      json tab = {{"name", "tab" + std::to_string(t)}, {"rows", t * 10}, {"pagesAllocated", 32}, {"pagesUsed", 16}};
      if (t % 3 == 0) tab["active"] = {{"users", t % 2}, {"isamReads", t * 7}, {"isamWrites", t}};
      // Every tenth table, from tab0 on, is fragmented, and its fragments go round the dbspaces by
      // the same naming as above.
      if (c.fragments > 0 && t % 10 == 0) {
        json frags = json::array();
        for (int f = 0; f < c.fragments; ++f)
          frags.push_back({{"type", "T"}, {"strategy", "R"},
                           {"dbspace", f % dbspaces == 0 ? std::string("rootspace") : "dbs" + std::to_string(f % dbspaces + 1)}});
        tab["fragments"] = frags;
      }
      tables.push_back(tab);
    }
    dbs.push_back({{"name", "db" + std::to_string(d)}, {"tables", tables}});
  }
  doc["databases"] = dbs;
  json sessions = json::array();
  for (int s = 1; s <= c.sessions; ++s) {
    json locks = json::array();
    // Sessions go round the databases in turn; 0 means there is none, and the session then gets
    // neither locks nor a statement.
    int d = c.databases > 0 ? (s - 1) % c.databases + 1 : 0;
    // Table numbers wrap when a session has more locks than there are tables. The row number keeps
    // locks of different sessions apart up to 100 locks each: session 1 starts at 356, session 2
    // at 456.
    for (int l = 0; l < c.locks && d > 0 && c.tables > 0; ++l)
      locks.push_back({{"database", "db" + std::to_string(d)}, {"table", "tab" + std::to_string(l % c.tables)},
                       {"rowid", 256 + s * 100 + l}});
    json sess = {{"id", s}, {"user", "user" + std::to_string(s % 50)}, {"host", "client" + std::to_string(s % 20)},
                 {"locks", locks}, {"stats", {{"isamReads", s * 3}, {"lockRequests", s}}}};
    if (d > 0) sess["sql"] = {{"database", "db" + std::to_string(d)}, {"statement", "select * from tab0"}};
    sessions.push_back(sess);
  }
  doc["sessions"] = sessions;
  json backups = json::array();
  for (int b = 1; b <= c.backups; ++b)
    backups.push_back({{"actionId", b}, {"objectId", (b - 1) % dbspaces + 1},
                       {"object", (b - 1) % dbspaces == 0 ? std::string("rootspace") : "dbs" + std::to_string((b - 1) % dbspaces + 1)},
                       {"end", "2024-02-01 10:00:00"}, {"level", b % 3}});
  doc["backups"] = backups;
  std::string text = doc.dump(1);
  if (path == "-") {
    std::cout << text << "\n";
    return true;
  }
  std::ofstream out(path, std::ios::trunc);
  out << text << "\n";
  // A file that could not be opened leaves the stream failed as well, so one test after the
  // writing covers both cases.
  if (!out) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}
