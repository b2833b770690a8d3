// Scenario files: JSON into the simulated server's model, with defaults.
#include <time.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "oslib/shm_layout.h"
#include "tools/qssim/sim_model.h"

using nlohmann::json;

namespace {

// Typed reads that never throw: a missing or mistyped member gives the default
// and a mistyped one is also reported. Every member a read finds is noted, so
// that members nobody reads can be reported as unknown keys once the whole
// document is parsed (simCheckUnknownKeys).
struct SimReader {
  // Borrowed from the caller and shared by the reads of one parse. It stays empty while things go
  // well, so a non-empty text doubles as the failure flag tested after the last section.
  std::string* error;
  // Prefix of the messages, set by the parser as it enters a section. Nested members are reported
  // under the section without an index, e.g. "chunks.size: expected a number".
  std::string where;
  // Addresses of nodes inside the parsed document, so the document must outlive the reader and
  // stay unmodified until simCheckUnknownKeys has run. A member read twice appears twice.
  std::vector<const json*> seen;

  // Notes a member as soon as it is found, even if its value is null or mistyped, so that it is
  // not reported as unknown too. On a value that is not an object, find gives end() and the caller
  // falls back to its default.
  json::const_iterator look(const json& o, const char* key) {
    auto it = o.find(key);
    if (it != o.end()) seen.push_back(&*it);
    return it;
  }
  // For objects whose members are free-form (names of parameters, counters).
  void readAll(const json& o) {
    // Marks the direct members only. Members of an object nested in one of them would still be
    // reported as unknown.
    for (const json& v : o) seen.push_back(&v);
  }

  // Keeps the first message and drops later ones. Reading goes on with defaults after it; the
  // parse fails once the sections have been read.
  bool bad(const char* key, const char* what) {
    if (error->empty()) *error = where + "." + key + ": expected " + what;
    return false;
  }
  // Takes integers, fractions (cut toward zero, 2.9 gives 2) and numbers written as text. Null
  // counts as absent. The result is 64 bits wide and callers narrow it to their field, so range
  // rules belong in simCompleteModel.
  int64_t num(const json& o, const char* key, int64_t def) {
    auto it = look(o, key);
    if (it == o.end() || it->is_null()) return def;
    if (it->is_number_integer() || it->is_number_unsigned()) return it->get<int64_t>();
    if (it->is_number_float()) return static_cast<int64_t>(it->get<double>());
    if (it->is_string()) {  // "0x0C000000" style addresses
      const std::string& s = it->get_ref<const std::string&>();
      char* end = nullptr;
      // Base 0 lets the prefix choose: "0x10" gives 16, "010" gives 8 and "10" gives 10.
      long long v = std::strtoll(s.c_str(), &end, 0);
      // At least one digit must have been read and nothing may follow it: an empty text or "12k"
      // falls through to the error.
      if (end != s.c_str() && *end == '\0') return v;
    }
    bad(key, "a number");
    return def;
  }
  // Unlike num, this takes no numbers written as text.
  double real(const json& o, const char* key, double def) {
    auto it = look(o, key);
    if (it == o.end() || it->is_null()) return def;
    if (it->is_number()) return it->get<double>();
    bad(key, "a number");
    return def;
  }
  std::string str(const json& o, const char* key, const std::string& def) {
    auto it = look(o, key);
    if (it == o.end() || it->is_null()) return def;
    if (it->is_string()) return it->get<std::string>();
    bad(key, "a text");
    return def;
  }
  // Keeps the first character, so "Table" gives 'T'. An empty text gives a blank and not the
  // default.
  char letter(const json& o, const char* key, char def) {
    std::string s = str(o, key, std::string(1, def));
    return s.empty() ? ' ' : s[0];
  }
  bool flag(const json& o, const char* key, bool def) {
    auto it = look(o, key);
    if (it == o.end() || it->is_null()) return def;
    if (it->is_boolean()) return it->get<bool>();
    bad(key, "true or false");
    return def;
  }
  // Returns a reference into the document or to one shared empty list that outlives the reader, so
  // callers can loop over the result without a presence test.
  const json& arr(const json& o, const char* key) {
    static const json empty = json::array();
    auto it = look(o, key);
    if (it == o.end() || it->is_null()) return empty;
    if (it->is_array()) return *it;
    bad(key, "a list");
    return empty;
  }
  // An absent, null or mistyped member looks like an empty object here. Callers for which presence
  // itself means something ask contains() as well, as the session reading does for "sql" and
  // "transaction".
  const json& obj(const json& o, const char* key) {
    static const json empty = json::object();
    auto it = look(o, key);
    if (it == o.end() || it->is_null()) return empty;
    if (it->is_object()) return *it;
    bad(key, "an object");
    return empty;
  }
  // Reads an object whose names are free-form. Going through num marks each name as seen, so none
  // is reported as unknown; a null or mistyped value is stored as 0, the latter with an error.
  std::map<std::string, uint32_t> numbers(const json& o, const char* key) {
    std::map<std::string, uint32_t> out;
    const json& m = obj(o, key);
    for (auto it = m.begin(); it != m.end(); ++it) out[it.key()] = static_cast<uint32_t>(num(m, it.key().c_str(), 0));
    return out;
  }
};

// A non-empty "active" object is what makes a partition open. An absent or empty one returns early
// and leaves the record closed with zero counters.
void simReadPartition(SimReader& r, const json& o, SimPartitionStats& p) {
  const json& a = r.obj(o, "active");
  if (a.empty()) return;
  p.open = true;
  p.flags = static_cast<uint16_t>(r.num(a, "flags", 0));
  p.users = static_cast<int16_t>(r.num(a, "users", 0));
  p.lockRequests = static_cast<uint32_t>(r.num(a, "lockRequests", 0));
  p.lockWaits = static_cast<uint32_t>(r.num(a, "lockWaits", 0));
  p.lockTimeouts = static_cast<uint32_t>(r.num(a, "lockTimeouts", 0));
  p.isamReads = static_cast<uint32_t>(r.num(a, "isamReads", 0));
  p.isamWrites = static_cast<uint32_t>(r.num(a, "isamWrites", 0));
  p.bufferReads = static_cast<uint32_t>(r.num(a, "bufferReads", 0));
  p.bufferWrites = static_cast<uint32_t>(r.num(a, "bufferWrites", 0));
}

// Leaves partnum at 0 when the scenario gives none; simCompleteModel later fills it from database
// and table, once partition numbers exist.
SimLock simReadLock(SimReader& r, const json& o, uint32_t now) {
  SimLock l;
  l.database = r.str(o, "database", "");
  l.table = r.str(o, "table", "");
  l.partnum = static_cast<uint32_t>(r.num(o, "partnum", 0));
  l.rowid = static_cast<uint32_t>(r.num(o, "rowid", 0));
  l.type = static_cast<int>(r.num(o, "type", 2));
  // Relative form: with now at 1000000 and the default of 60, the grant time is 999940.
  l.grantTime = static_cast<uint32_t>(now - r.num(o, "grantedAgo", 60));
  // An absolute time wins over the relative one. Both are read, so giving both is not an unknown
  // key.
  if (o.contains("grantTime")) l.grantTime = static_cast<uint32_t>(r.num(o, "grantTime", 0));
  return l;
}

// The position and reason of a syntax error, as "line L, column C: reason".
// The parser reports it to a SAX handler, so nothing is thrown.
struct SimSyntaxSax {
  // Stays empty unless parse_error runs; simSyntaxError then uses a general text.
  std::string message;
  // This and the following callbacks ignore their values and return true, which tells the parser
  // to go on to the next token.
  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(json::number_integer_t) { return true; }
  bool number_unsigned(json::number_unsigned_t) { return true; }
  bool number_float(json::number_float_t, const json::string_t&) { return true; }
  bool string(json::string_t&) { return true; }
  bool binary(json::binary_t&) { return true; }
  bool start_object(std::size_t) { return true; }
  bool key(json::string_t&) { return true; }
  bool end_object() { return true; }
  bool start_array(std::size_t) { return true; }
  bool end_array() { return true; }
  // Returning false ends the parse at the first error, so one position is reported.
  bool parse_error(std::size_t, const std::string&, const json::exception& e) {
    // "[json.exception.parse_error.101] parse error at line 3, column 14: syntax error ..."
    message = e.what();
    size_t at = message.find("line ");
    if (at != std::string::npos) message = message.substr(at);
    return false;
  }
};

// Parses the text a second time just for the message: the first parse runs with exceptions off and
// yields a discarded value without a reason.
std::string simSyntaxError(const std::string& text) {
  SimSyntaxSax sax;
  json::sax_parse(text, &sax);
  return "not valid JSON: " + (sax.message.empty() ? std::string("syntax error") : sax.message);
}

// Every member of the document that no read looked at, by its path from the
// top ("scenario.chunks[1].mirorr: unknown key"). Members of unknown keys
// are not looked into: the key itself is the mistake.
void simCollectUnknown(const json& node, const std::string& path, const std::vector<const json*>& seen,
                       std::vector<std::string>& out) {
  // Walks the document depth first. The list of seen addresses must already be sorted with
  // std::less, since the lookup is a binary search.
  if (node.is_object()) {
    for (auto it = node.begin(); it != node.end(); ++it) {
      std::string at = path + "." + it.key();
      // Compares addresses and not names, so a "name" read in one object does not excuse a stray
      // "name" in another.
      if (!std::binary_search(seen.begin(), seen.end(), &*it, std::less<const json*>())) {
        out.push_back(at + ": unknown key");
        continue;
      }
      simCollectUnknown(*it, at, seen, out);
    }
  } else if (node.is_array()) {
    // List elements are not looked up themselves, since reads note the list and not its elements.
    // Only the members of objects inside them are tested.
    for (size_t i = 0; i < node.size(); ++i) simCollectUnknown(node[i], path + "[" + std::to_string(i) + "]", seen, out);
  }
}

// Sorts the caller's list in place; duplicates do not disturb the search. The messages are
// appended to error, so it has to be empty on entry, which simParseScenario ensures by returning
// first on a read error.
bool simCheckUnknownKeys(const json& doc, std::vector<const json*>& seen, std::string& error) {
  // std::less: a total order over addresses of different members.
  std::sort(seen.begin(), seen.end(), std::less<const json*>());
  std::vector<std::string> unknown;
  simCollectUnknown(doc, "scenario", seen, unknown);
  if (unknown.empty()) return true;
  constexpr size_t kShown = 10;
  // Shows at most ten paths: with 12 unknown keys the text lists ten and ends in "; and 2 more".
  for (size_t i = 0; i < unknown.size() && i < kShown; ++i) error += (i ? "; " : "") + unknown[i];
  if (unknown.size() > kShown) error += "; and " + std::to_string(unknown.size() - kShown) + " more";
  return false;
}

// The member key of o when it is present and not null.
const json* simMember(const json& o, const char* key) {
  // Does not note the member as seen. This lookup serves simCheckReferences, which runs after the
  // unknown-key check.
  if (!o.is_object()) return nullptr;
  auto it = o.find(key);
  return it == o.end() || it->is_null() ? nullptr : &*it;
}

// The elements of the list o[key], with their paths.
std::vector<std::pair<const json*, std::string>> simItems(const json& o, const char* key, const std::string& path) {
  // The pointers lead into the document and are valid as long as it is. An absent member or one
  // that is not a list gives no elements, so callers loop without testing.
  std::vector<std::pair<const json*, std::string>> out;
  const json* a = simMember(o, key);
  if (a == nullptr || !a->is_array()) return out;
  for (size_t i = 0; i < a->size(); ++i) out.push_back({&(*a)[i], path + "." + key + "[" + std::to_string(i) + "]"});
  return out;
}

// References between the parts of a completed model that name something
// which does not exist. Without this check the server would silently fall
// back to the first dbspace, chunk 1 or no table at all.
bool simCheckReferences(const json& doc, const SimModel& m, std::string& error) {
  // Returns false so that a check can set the message and fail in one expression.
  auto fail = [&](const std::string& path, const std::string& what) {
    error = path + ": " + what;
    return false;
  };
  // Looks at the document and not at the model, because the model has already replaced an unknown
  // name: a chunk with a misspelt dbspace sits there as number 1. An absent or empty name passes,
  // as a default applies to it.
  auto dbspaceRef = [&](const json& o, const std::string& path) {
    const json* v = simMember(o, "dbspace");
    if (v == nullptr || !v->is_string() || v->get_ref<const std::string&>().empty()) return true;
    const std::string& name = v->get_ref<const std::string&>();
    return simDbspaceNumber(m, name) != 0 || fail(path + ".dbspace", "no dbspace \"" + name + "\"");
  };
  // An absent chunk passes here and keeps the default of 1 it got when read.
  auto chunkRef = [&](const json& o, const std::string& path) {
    const json* v = simMember(o, "chunk");
    if (v == nullptr || !v->is_number_integer()) return true;
    int64_t n = v->get<int64_t>();
    for (const SimChunk& c : m.chunks)
      if (c.number == n) return true;
    return fail(path + ".chunk", "no chunk " + std::to_string(n));
  };
  // The two system databases are accepted without an entry in the model.
  auto databaseKnown = [&](const std::string& name) {
    if (name == "sysmaster" || name == "sysutils") return true;
    for (const SimDatabase& d : m.databases)
      if (d.name == name) return true;
    return false;
  };
  // A lock names its table by database and table unless it gives the
  // partition number itself.
  auto lockRef = [&](const json& o, const std::string& path) {
    if (simMember(o, "partnum") != nullptr) return true;
    // The const operator[] requires the key to exist, so simMember has to be tested first.
    std::string database = simMember(o, "database") && o["database"].is_string() ? o["database"].get<std::string>() : "";
    std::string table = simMember(o, "table") && o["table"].is_string() ? o["table"].get<std::string>() : "";
    // Relies on the partition numbers assigned by simCompleteModel. A table without storage or
    // fragments, such as a view, also yields 0 and is refused as a lock target.
    return simPartnumOf(m, database, table) != 0 ||
           fail(path, "no table \"" + table + "\" in database \"" + database + "\" (or give its partnum)");
  };
  // The name is checked before the number, so a misspelt dbspace is reported by its name.
  for (const auto& [c, path] : simItems(doc, "chunks", "scenario")) {
    if (!dbspaceRef(*c, path)) return false;
    const json* n = simMember(*c, "dbspaceNumber");
    if (n != nullptr && n->is_number_integer()) {
      bool found = false;
      for (const SimDbspace& d : m.dbspaces) found = found || d.number == n->get<int64_t>();
      if (!found) return fail(path + ".dbspaceNumber", "no dbspace number " + std::to_string(n->get<int64_t>()));
    }
  }
  for (const auto& [l, path] : simItems(doc, "logs", "scenario"))
    if (!chunkRef(*l, path)) return false;
  if (const json* pl = simMember(doc, "physicalLog"); pl != nullptr && !chunkRef(*pl, "scenario.physicalLog"))
    return false;
  // Goes down through databases, tables and fragments, extending the path on the way, so a message
  // can read "scenario.databases[0].tables[2].dbspace: ...".
  for (const auto& [d, dpath] : simItems(doc, "databases", "scenario")) {
    if (!dbspaceRef(*d, dpath)) return false;
    for (const auto& [t, tpath] : simItems(*d, "tables", dpath)) {
      if (!dbspaceRef(*t, tpath)) return false;
      for (const auto& [f, fpath] : simItems(*t, "fragments", tpath))
        if (!dbspaceRef(*f, fpath)) return false;
    }
  }
  // An empty database name is allowed: it stands for a session with SQL state but no database.
  for (const auto& [o, spath] : simItems(doc, "sessions", "scenario")) {
    if (const json* sql = simMember(*o, "sql"); sql != nullptr) {
      const json* db = simMember(*sql, "database");
      if (db != nullptr && db->is_string() && !db->get_ref<const std::string&>().empty() &&
          !databaseKnown(db->get<std::string>()))
        return fail(spath + ".sql.database", "no database \"" + db->get<std::string>() + "\"");
    }
    for (const auto& [l, lpath] : simItems(*o, "locks", spath))
      if (!lockRef(*l, lpath)) return false;
    if (const json* wf = simMember(*o, "waitsFor"); wf != nullptr && !lockRef(*wf, spath + ".waitsFor")) return false;
  }
  return true;
}

}  // namespace

// Reads the sections first, then rejects mistyped members, then unknown keys, then completes the
// model and checks its references. Lists are appended to and several defaults come from the values
// m already holds, so pass a freshly constructed model. After a failure m is partly filled and
// should be dropped.
bool simParseScenario(const std::string& text, SimModel& m, std::string& error) {
  error.clear();
  // The last argument turns exceptions off; bad syntax comes back as a discarded value.
  json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded()) {
    error = simSyntaxError(text);
    return false;
  }
  if (!doc.is_object()) {
    error = "the scenario is not a JSON object";
    return false;
  }
  SimReader r{&error, "server", {}};
  // Taken once, so that the times computed backwards from it agree with each other throughout the
  // model.
  uint32_t now = static_cast<uint32_t>(time(nullptr));
  auto srvIt = doc.find("server");
  if (srvIt == doc.end() || !srvIt->is_object()) {
    error = "the scenario has no \"server\" object";
    return false;
  }
  const json& s = *srvIt;
  // This object was found without the reader, so it has to be noted by hand or "server" itself
  // would be reported as unknown.
  r.seen.push_back(&s);
  // These four must be written out, although the reads below have defaults for them; those
  // defaults still apply to a null value.
  for (const char* key : {"name", "number", "shmBase", "mode"}) {
    if (!s.contains(key)) {
      error = std::string("server.") + key + " is missing";
      return false;
    }
  }
  SimServer& v = m.server;
  v.name = r.str(s, "name", v.name);
  v.number = static_cast<int>(r.num(s, "number", 0));
  v.shmBase = static_cast<uint32_t>(r.num(s, "shmBase", v.shmBase));
  v.mode = static_cast<int>(r.num(s, "mode", 3));
  v.version = r.str(s, "version", v.version);
  // Uses the name read above, as the default service does: a server "abc" gets "qsconfig.abc" and
  // "qs_abc". The name must therefore be read first.
  v.configFile = r.str(s, "configFile", "qsconfig." + v.name);
  v.sqlhosts = r.str(s, "sqlhosts", "");
  v.host = r.str(s, "host", v.host);
  v.service = r.str(s, "service", "qs_" + v.name);
  v.protocol = r.str(s, "protocol", v.protocol);
  v.recoveryState = static_cast<int>(r.num(s, "recoveryState", 3));
  v.recoveryCount = static_cast<int>(r.num(s, "recoveryCount", 0));
  v.checkpoint = r.flag(s, "checkpoint", false) ? 1 : 0;
  v.blockWord = static_cast<uint32_t>(r.num(s, "blockWord", 0));
  v.startTime = static_cast<uint32_t>(r.num(s, "startTime", now - 3600));
  v.pageSize = static_cast<int>(r.num(s, "pageSize", 2048));
  v.vps = static_cast<int>(r.num(s, "vps", 4));
  v.latchWaits = static_cast<uint32_t>(r.num(s, "latchWaits", 0));
  v.inboundAssocs = static_cast<uint32_t>(r.num(s, "inboundAssociations", 0));
  v.accInboundAssocs = static_cast<uint32_t>(r.num(s, "accumulatedInboundAssociations", 0));
  v.highwaterInbound = static_cast<uint32_t>(r.num(s, "highwaterInboundAssociations", 0));
  v.maxInbound = static_cast<uint32_t>(r.num(s, "maxInboundAssociations", 0));
  v.lastInboundTime = static_cast<uint32_t>(r.num(s, "lastInboundTime", 0));
  v.netReceives = static_cast<uint32_t>(r.num(s, "networkReceives", 0));
  v.netSends = static_cast<uint32_t>(r.num(s, "networkSends", 0));
  v.netRejected = static_cast<uint32_t>(r.num(s, "rejectedInboundAssociations", 0));
  v.hasDss = r.flag(s, "decisionSupport", true);
  v.dss = r.numbers(s, "decisionSupportValues");
  v.counters = r.numbers(s, "counters");
  v.ckptLog = static_cast<int>(r.num(s, "checkpointLog", 0));
  const json& cfg = r.obj(s, "config");
  // Texts are stored as they are and other values as their JSON text, so 5 becomes "5" and true
  // becomes "true".
  for (auto it = cfg.begin(); it != cfg.end(); ++it)
    v.config[it.key()] = it->is_string() ? it->get<std::string>() : it->dump();
  // The loop above does not go through the reader, so the parameter names are marked here.
  r.readAll(cfg);
  // The first element that is not a text records the error and ends the loop.
  for (const json& line : r.arr(s, "configLines")) {
    if (!line.is_string()) {
      r.bad("configLines", "a list of texts");
      break;
    }
    v.configLines.push_back(line.get<std::string>());
  }

  r.where = "memory";
  const json& mem = r.obj(doc, "memory");
  m.memory.pieceSize = static_cast<uint32_t>(r.num(mem, "pieceSize", m.memory.pieceSize));
  m.memory.segments = static_cast<int>(r.num(mem, "segments", m.memory.segments));
  m.memory.mapAddress = static_cast<uint32_t>(r.num(mem, "mapAddress", 0));
  m.memory.lockTableSize = static_cast<uint32_t>(r.num(mem, "lockTableSize", 0));

  r.where = "dbspaces";
  // Must come before the chunks, which look up their dbspace name in m.dbspaces, and before the
  // databases and backups, which default to the first entry.
  for (const json& d : r.arr(doc, "dbspaces")) {
    SimDbspace x;
    // Defaults to the position in the list: the third entry without a number gets 3, whatever
    // numbers the entries before it were given.
    x.number = static_cast<int>(r.num(d, "number", static_cast<int64_t>(m.dbspaces.size()) + 1));
    x.name = r.str(d, "name", "dbs" + std::to_string(x.number));
    x.owner = r.str(d, "owner", "qestra");
    x.flags = static_cast<uint16_t>(r.num(d, "flags", 0));
    x.created = static_cast<uint32_t>(r.num(d, "created", now - 86400 * 30));
    m.dbspaces.push_back(x);
  }
  r.where = "chunks";
  for (const json& c : r.arr(doc, "chunks")) {
    SimChunk x;
    x.number = static_cast<int>(r.num(c, "number", static_cast<int64_t>(m.chunks.size()) + 1));
    // The name comes first, and dbspaceNumber is read only when the name gives no number. The two
    // are alternatives: beside a known name, dbspaceNumber stays unread and is reported as an
    // unknown key. An unknown name ends up with the number too, but simCheckReferences refuses it
    // later.
    x.dbspace = simDbspaceNumber(m, r.str(c, "dbspace", ""));
    if (x.dbspace == 0) x.dbspace = static_cast<int>(r.num(c, "dbspaceNumber", 1));
    x.path = r.str(c, "path", "/qestra/chunks/chunk" + std::to_string(x.number));
    x.offset = static_cast<uint32_t>(r.num(c, "offset", 0));
    x.size = static_cast<uint32_t>(r.num(c, "size", x.size));
    x.free = static_cast<uint32_t>(r.num(c, "free", x.free));
    x.flags = static_cast<uint16_t>(r.num(c, "flags", x.flags));
    x.reads = static_cast<uint32_t>(r.num(c, "reads", 0));
    x.writes = static_cast<uint32_t>(r.num(c, "writes", 0));
    x.bytesRead = static_cast<uint32_t>(r.num(c, "bytesRead", 0));
    x.bytesWritten = static_cast<uint32_t>(r.num(c, "bytesWritten", 0));
    const json& mir = r.obj(c, "mirror");
    // An empty "mirror" object counts as no mirror; one member is enough, and the rest then take
    // defaults such as the chunk's path plus ".mirror".
    if (!mir.empty()) {
      x.mirrored = true;
      x.mirrorPath = r.str(mir, "path", x.path + ".mirror");
      x.mirrorOffset = static_cast<uint32_t>(r.num(mir, "offset", 0));
      x.mirrorFlags = static_cast<uint16_t>(r.num(mir, "flags", x.mirrorFlags));
    }
    m.chunks.push_back(x);
  }
  r.where = "logs";
  for (const json& l : r.arr(doc, "logs")) {
    SimLog x;
    x.id = static_cast<int>(r.num(l, "id", static_cast<int64_t>(m.logs.size()) + 1));
    x.flags = static_cast<uint16_t>(r.num(l, "flags", x.flags));
    x.fillTime = static_cast<uint32_t>(r.num(l, "fillTime", 0));
    x.chunk = static_cast<int>(r.num(l, "chunk", 1));
    x.pages = static_cast<uint32_t>(r.num(l, "pages", x.pages));
    x.pagesUsed = static_cast<uint32_t>(r.num(l, "pagesUsed", 0));
    x.inUse = r.flag(l, "inUse", true);
    m.logs.push_back(x);
  }
  r.where = "physicalLog";
  const json& pl = r.obj(doc, "physicalLog");
  m.physLog.chunk = static_cast<int>(r.num(pl, "chunk", 1));
  m.physLog.pages = static_cast<uint32_t>(r.num(pl, "pages", m.physLog.pages));
  m.physLog.pagesUsed = static_cast<uint32_t>(r.num(pl, "pagesUsed", m.physLog.pagesUsed));
  m.physLog.bufferSize = static_cast<int16_t>(r.num(pl, "bufferSize", m.physLog.bufferSize));
  m.physLog.bufferUsed = static_cast<int16_t>(r.num(pl, "bufferUsed", m.physLog.bufferUsed));

  r.where = "databases";
  for (const json& d : r.arr(doc, "databases")) {
    SimDatabase x;
    x.name = r.str(d, "name", "db" + std::to_string(m.databases.size() + 1));
    x.owner = r.str(d, "owner", "qestra");
    // With no dbspaces listed this stays empty, and simCompleteModel assigns the partition from
    // the first dbspace, the one it adds itself.
    x.dbspace = r.str(d, "dbspace", m.dbspaces.empty() ? "" : m.dbspaces[0].name);
    x.created = static_cast<uint32_t>(r.num(d, "created", now - 86400 * 20));
    x.flags = static_cast<int>(r.num(d, "flags", 1));
    x.rowid = static_cast<int>(r.num(d, "rowid", 0));
    int nextTabid = 100;
    for (const json& t : r.arr(d, "tables")) {
      SimTable y;
      y.tabid = static_cast<int>(r.num(t, "tabid", nextTabid));
      // Numbering continues from the last table, given or not: after a table with tabid 200 the
      // next default is 201.
      nextTabid = y.tabid + 1;
      y.name = r.str(t, "name", "t" + std::to_string(y.tabid));
      y.owner = r.str(t, "owner", x.owner);
      y.tabType = r.letter(t, "type", 'T');
      y.lockLevel = r.letter(t, "lockLevel", 'P');
      y.rowSize = static_cast<int>(r.num(t, "rowSize", 100));
      y.columns = static_cast<int>(r.num(t, "columns", 4));
      y.indexes = static_cast<int>(r.num(t, "indexes", 1));
      y.rows = static_cast<int>(r.num(t, "rows", 0));
      y.createdDay = static_cast<int>(r.num(t, "createdDay", 45000));
      // Left empty when absent; simCompleteModel then uses the database's dbspace.
      y.dbspace = r.str(t, "dbspace", "");
      y.extents = static_cast<uint32_t>(r.num(t, "extents", 1));
      y.pagesAllocated = static_cast<uint32_t>(r.num(t, "pagesAllocated", 16));
      y.pagesUsed = static_cast<uint32_t>(r.num(t, "pagesUsed", 8));
      simReadPartition(r, t, y.active);
      int evalPos = 0;
      for (const json& f : r.arr(t, "fragments")) {
        SimFragment z;
        z.fragType = r.letter(f, "type", 'T');
        z.indexName = r.str(f, "indexName", "");
        z.strategy = r.letter(f, "strategy", 'R');
        // The counter moves on for fragments that give their own position too. If the second of
        // three gives 7 and the others nothing, they get 0, 7 and 2.
        z.evalPos = static_cast<int>(r.num(f, "evalPos", evalPos++));
        z.expression = r.str(f, "expression", "");
        // Defaults to the database's dbspace, not to the one of the table.
        z.dbspace = r.str(f, "dbspace", x.dbspace);
        z.extents = static_cast<uint32_t>(r.num(f, "extents", 1));
        z.pagesAllocated = static_cast<uint32_t>(r.num(f, "pagesAllocated", 16));
        z.pagesUsed = static_cast<uint32_t>(r.num(f, "pagesUsed", 8));
        simReadPartition(r, f, z.active);
        y.fragments.push_back(z);
      }
      x.tables.push_back(y);
    }
    m.databases.push_back(x);
  }

  r.where = "sessions";
  int nextSession = 1;
  for (const json& o : r.arr(doc, "sessions")) {
    SimSession x;
    x.id = static_cast<int>(r.num(o, "id", nextSession));
    // As with table ids, the next default follows the last id used: after session 40 comes 41.
    nextSession = x.id + 1;
    x.user = r.str(o, "user", "qsuser");
    x.host = r.str(o, "host", "");
    x.tty = r.str(o, "tty", "");
    x.pid = static_cast<int>(r.num(o, "pid", 10000 + x.id));
    x.connectTime = static_cast<uint32_t>(now - r.num(o, "connectedAgo", 600));
    x.flags = static_cast<uint32_t>(r.num(o, "flags", 0));
    x.threads = static_cast<int>(r.num(o, "threads", 1));
    x.threadFlags = static_cast<uint32_t>(r.num(o, "threadFlags", 0));
    const json& w = r.obj(o, "wait");
    x.waitMutex = static_cast<uint32_t>(r.num(w, "mutex", 0));
    x.waitCondition = static_cast<uint32_t>(r.num(w, "condition", 0));
    x.stats = r.numbers(o, "stats");
    for (const json& t : r.arr(o, "moreThreads")) {
      SimThread y;
      y.flags = static_cast<uint32_t>(r.num(t, "flags", 0));
      const json& tw = r.obj(t, "wait");
      y.waitMutex = static_cast<uint32_t>(r.num(tw, "mutex", 0));
      y.waitCondition = static_cast<uint32_t>(r.num(tw, "condition", 0));
      y.stats = r.numbers(t, "stats");
      y.locksHeld = static_cast<int>(r.num(t, "locksHeld", -1));
      x.moreThreads.push_back(y);
    }
    // An element that is not a number becomes 0 instead of being skipped, so the list keeps its
    // length and order.
    for (const json& p : r.arr(o, "memoryPools"))
      x.memoryPools.push_back(p.is_number() ? p.get<uint32_t>() : 0);
    const json& sql = r.obj(o, "sql");
    if (o.contains("sql")) {  // also an empty one: SQL state without a statement
      x.hasSql = true;
      x.programVersion = r.str(sql, "programVersion", "");
      x.database = r.str(sql, "database", "");
      x.isolation = static_cast<int>(r.num(sql, "isolation", 1));
      x.lockWaitOn = static_cast<int>(r.num(sql, "lockWaitOn", 0));
      x.lockWaitSeconds = static_cast<int>(r.num(sql, "lockWaitSeconds", 0));
      x.statement = r.str(sql, "statement", "");
      x.lastStatement = r.str(sql, "lastStatement", "");
      x.cost = static_cast<float>(r.real(sql, "estimatedCost", 0));
      x.estimatedRows = static_cast<float>(r.real(sql, "estimatedRows", 0));
      // Either code is enough to give the session an SQL error; the one left out is 0.
      if (sql.contains("error") || sql.contains("isamError")) {
        x.hasSqlError = true;
        x.sqlError = static_cast<int>(r.num(sql, "error", 0));
        x.isamError = static_cast<int>(r.num(sql, "isamError", 0));
      }
    }
    const json& tx = r.obj(o, "transaction");
    // Locks need a transaction to hold them, so a session that lists locks gets one with zero
    // flags and log numbers even when "transaction" is absent.
    if (o.contains("transaction") || !r.arr(o, "locks").empty()) {
      x.hasTransaction = true;
      x.txFlags = static_cast<uint32_t>(r.num(tx, "flags", 0));
      x.firstLog = static_cast<uint32_t>(r.num(tx, "firstLog", 0));
      x.lastLog = static_cast<uint32_t>(r.num(tx, "lastLog", 0));
    }
    for (const json& l : r.arr(o, "locks")) x.locks.push_back(simReadLock(r, l, now));
    const json& wf = r.obj(o, "waitsFor");
    // Here an empty object means not waiting, since it would name no lock.
    if (!wf.empty()) {
      x.waiting = true;
      x.waitsFor = simReadLock(r, wf, now);
    }
    m.sessions.push_back(x);
  }

  r.where = "backups";
  for (const json& b : r.arr(doc, "backups")) {
    SimBackup x;
    x.actionId = static_cast<int>(r.num(b, "actionId", static_cast<int64_t>(m.backups.size()) + 1));
    x.objectId = static_cast<int>(r.num(b, "objectId", 1));
    x.status = static_cast<int>(r.num(b, "status", 0));
    x.end = r.str(b, "end", "2024-01-01 00:00:00");
    // "rootspace" is also the name of the dbspace simCompleteModel adds when none is listed, so
    // the default matches it.
    x.object = r.str(b, "object", m.dbspaces.empty() ? "rootspace" : m.dbspaces[0].name);
    x.objectType = r.str(b, "objectType", "R");
    x.level = static_cast<int>(r.num(b, "level", 0));
    m.backups.push_back(x);
  }
  // Type errors are reported alone, ahead of unknown keys.
  if (!error.empty()) return false;
  if (!simCheckUnknownKeys(doc, r.seen, error)) return false;
  // Completion has to precede the reference check: it assigns the partition numbers that lock
  // targets are tested against, and adds the default dbspace and chunk, so a scenario may refer to
  // "rootspace" or chunk 1 without listing them.
  return simCompleteModel(m, error) && simCheckReferences(doc, m, error);
}

// Reads the whole file into memory before parsing. An empty file opens without error and is then
// refused as invalid JSON.
bool simLoadScenario(const std::string& path, SimModel& model, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read the scenario " + path;
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  return simParseScenario(text.str(), model, error);
}

// The first match wins. 0 can mean unknown because simCompleteModel requires numbers of at least
// 1.
int simDbspaceNumber(const SimModel& model, const std::string& name) {
  for (const SimDbspace& d : model.dbspaces)
    if (d.name == name) return d.number;
  return 0;
}

uint32_t simPartnumOf(const SimModel& model, const std::string& database, const std::string& table) {
  for (const SimDatabase& d : model.databases) {
    if (d.name != database) continue;
    for (const SimTable& t : d.tables) {
      if (t.name != table) continue;
      if (t.partnum != 0) return t.partnum;
      // A fragmented table has no number of its own, so its first fragment stands for it, whatever
      // that fragment's type.
      if (!t.fragments.empty()) return t.fragments[0].partnum;
    }
  }
  return 0;
}

namespace {

// The casts to unsigned char matter: the character tests are undefined for negative values, which
// bytes above 127 have where char is signed.
bool simIdentifier(const std::string& s) {
  if (s.empty() || s.size() > 18 || !isalpha(static_cast<unsigned char>(s[0]))) return false;
  for (char c : s)
    if (!isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

}  // namespace

// Adds missing parts first, then checks ranges, then assigns numbers, and resolves locks last,
// because each stage uses the one before. Partition numbers are handed out afresh in list order on
// each call, while a lock's non-zero partnum is kept as it is.
bool simCompleteModel(SimModel& m, std::string& error) {
  SimServer& s = m.server;
  if (!simIdentifier(s.name)) {
    error = "server.name must be a letter followed by letters, digits or '_' (at most 18)";
    return false;
  }
  if (s.number < 0 || s.number > 255) {
    error = "server.number must lie within 0 to 255";
    return false;
  }
  // The default 0x0C000000 is 3072 times 65536 and passes.
  if (s.shmBase == 0 || s.shmBase % 65536 != 0) {
    error = "server.shmBase must be a non-zero multiple of 65536";
    return false;
  }
  // 0 is allowed: a server whose root reports no page size, for the agent's
  // handling of such data.
  if (s.pageSize < 0 || s.pageSize > 65535) {
    error = "server.pageSize must lie within 0 to 65535";
    return false;
  }
  // The default of 262144 is 32 times 8192.
  if (m.memory.pieceSize < 65536 || m.memory.pieceSize % 8192 != 0) {
    error = "memory.pieceSize must be a multiple of 8192 of at least 65536";
    return false;
  }
  if (m.memory.segments < 1 || m.memory.segments > 200) {
    error = "memory.segments must lie within 1 to 200";
    return false;
  }
  if (m.memory.mapAddress % 65536 != 0) {
    error = "memory.mapAddress must be a multiple of 65536";
    return false;
  }
  // From here on m.dbspaces[0] exists; the default chunk and the fallback in nextPartnum depend on
  // that.
  if (m.dbspaces.empty()) {
    SimDbspace root;
    root.number = 1;
    root.name = "rootspace";
    root.owner = "qestra";
    root.created = s.startTime - 86400 * 30;
    m.dbspaces.push_back(root);
  }
  if (m.chunks.empty()) {
    SimChunk c;
    c.number = 1;
    c.dbspace = m.dbspaces[0].number;
    c.path = "/qestra/chunks/root";
    m.chunks.push_back(c);
  }
  // Three logs with ids 1 to 3, where the last gets other flags than the first two. It also
  // becomes the checkpoint log below when none is given.
  if (m.logs.empty()) {
    for (int i = 1; i <= 3; ++i) {
      SimLog l;
      l.id = i;
      l.flags = i == 3 ? 0x0003 : 0x0005;
      m.logs.push_back(l);
    }
  }
  // The number is shifted into bits 20 and up of a 32-bit partition number, which leaves it 12
  // bits, so the limit must not grow past 4095.
  for (const SimDbspace& d : m.dbspaces) {
    if (d.number < 1 || d.number >= static_cast<int>(SHM_MAX_DBSPACES) || d.name.size() > DBSP_NAME_LEN) {
      error = "dbspace " + d.name + ": number within 1 to 2047 and a name of at most 18 characters";
      return false;
    }
  }
  // The path must be shorter than CHUNK_PATH_LEN, whereas a dbspace name may be as long as
  // DBSP_NAME_LEN.
  for (const SimChunk& c : m.chunks) {
    if (c.number < 1 || c.number >= static_cast<int>(SHM_MAX_CHUNKS) || c.path.size() >= CHUNK_PATH_LEN) {
      error = "chunk " + std::to_string(c.number) + ": number within 1 to 2047 and a shorter path";
      return false;
    }
  }
  // Partition numbers: the dbspace number in bits 20..31, a serial below.
  std::map<int, uint32_t> serial;
  // Each dbspace counts its own serial, so the third partition in dbspace 2 is 0x200003 if the
  // reserved number does not intervene. An unknown or empty name falls back to the first dbspace.
  auto nextPartnum = [&](const std::string& dbspace) -> uint32_t {
    int d = simDbspaceNumber(m, dbspace);
    if (d == 0) d = m.dbspaces[0].number;
    // The serial is raised before use and so starts at 1.
    uint32_t partnum = (static_cast<uint32_t>(d) << 20) | ++serial[d];
    // The server's own sysmaster:sysdatabases has this number: no table of a
    // scenario takes it.
    if (partnum == SHM_SYSDATABASES_PARTNUM) partnum = (static_cast<uint32_t>(d) << 20) | ++serial[d];
    return partnum;
  };
  int rowid = 257;
  for (SimDatabase& d : m.databases) {
    if (!simIdentifier(d.name)) {
      error = "database " + d.name + ": not an identifier";
      return false;
    }
    // Default row ids run 257, 513, 769. A given one moves the sequence: after 1000 the next
    // default is 1256.
    if (d.rowid == 0) d.rowid = rowid;
    rowid = d.rowid + 256;
    // Taken before the tables' numbers, so changing this order, or inserting a database or table,
    // renumbers the partitions that follow in the same dbspace.
    d.partnum = nextPartnum(d.dbspace);
    for (SimTable& t : d.tables) {
      bool fragmented = !t.fragments.empty();
      bool storage = t.tabType == 'T' || t.tabType == 'S';
      // Only types 'T' and 'S' have storage of their own. Other types and fragmented tables keep
      // 0, which simPartnumOf takes as a sign to look at the fragments.
      t.partnum = fragmented || !storage ? 0 : nextPartnum(t.dbspace.empty() ? d.dbspace : t.dbspace);
      if (fragmented) t.tabType = 'T';
      for (SimFragment& f : t.fragments) f.partnum = nextPartnum(f.dbspace);
    }
  }
  // Runs after the loop above because a lock may name a table in whichever database. A target that
  // is not found leaves 0 without an error here; for scenario files simCheckReferences reports it.
  for (SimSession& x : m.sessions) {
    for (SimLock& l : x.locks)
      if (l.partnum == 0) l.partnum = simPartnumOf(m, l.database, l.table);
    if (x.waiting && x.waitsFor.partnum == 0) x.waitsFor.partnum = simPartnumOf(m, x.waitsFor.database, x.waitsFor.table);
    if (x.threads < 1) x.threads = 1;
    // The count covers the first thread plus those described: three entries in moreThreads with
    // threads at 2 give 4. A larger count stays, leaving the extra threads bare.
    if (x.threads < static_cast<int>(x.moreThreads.size()) + 1) x.threads = static_cast<int>(x.moreThreads.size()) + 1;
  }
  // Takes the last log in list order, which need not have the highest id.
  if (s.ckptLog == 0 && !m.logs.empty()) s.ckptLog = m.logs.back().id;
  return true;
}
