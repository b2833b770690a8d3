// The simulated server process: channels, control socket, commands.
#include "tools/qssim/sim_server.h"

#include <errno.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "oslib/nt_shm.h"
#include "oslib/shm_layout.h"
#include "platform/kobj/kobj.h"
#include "tools/qssim/sim_catalog_ctl.h"
#include "tools/qssim/sim_host.h"
#include "tools/qssim/sim_install.h"

namespace {

// Runs one simulated database server inside the process and drives it by text commands. simRun
// loads a scenario into SimServerState, takes the prefix lock, starts the server and then loops,
// receiving tab-separated command lines that simExecute turns into changes of the model. The model
// is the source and the shared memory image is built from it: simRefresh updates the image in
// place, while simRepublish replaces the memory and signals the agent. simStartServer and
// simStopServer make and remove the memory, the event and the information file, and both work on
// the image and event handle held in the state. simControl is the client's end of the same line
// protocol.
constexpr const char* kNotifyEvent = "NOTIFY_SNMP_EVENT";
// New memory for a server that outgrew its old one, and the event that tells
// the agent; the server stops when the new memory cannot be made.
bool simRepublish(SimServerState& st, std::string& error);
// Passes exactly two strings to the format, so fmt may hold at most two %s and no other
// conversion. Numbers have to be turned into text first, and an argument left out prints as
// nothing.
void simLog(const char* fmt, const std::string& a = "", const std::string& b = "") {
  std::fprintf(stderr, "qssim[%d]: ", simProcessId());
  std::fprintf(stderr, fmt, a.c_str(), b.c_str());
  std::fprintf(stderr, "\n");
}

// Base 0 lets strtoll read 0x10 as 16 and 010 as 8. The whole text must be used up, so "12x"
// fails, and errno catches a value too large for long long. out is written even on failure, so use
// it only after a true result.
bool simParseInt(const std::string& s, long long& out) {
  char* end = nullptr;
  errno = 0;
  out = std::strtoll(s.c_str(), &end, 0);
  return !s.empty() && end != nullptr && *end == '\0' && errno == 0;
}

// The pointer leads into the sessions vector, so adding or erasing a session makes it invalid.
SimSession* simFindSession(SimModel& m, long long id) {
  for (SimSession& s : m.sessions)
    if (s.id == id) return &s;
  return nullptr;
}

// Lays the memory out again after a change, in place when it still fits.
bool simRefresh(SimServerState& st, std::string& error) {
  if (!st.running) return true;
  // The build works on a copy. If it fails, st.image still describes the memory now published,
  // which simRepublish needs in order to remove it.
  SimImage next = st.image;
  if (simBuildImage(st.model, ntShmFirstKey(st.model.server.number), simMainThread(), next, error)) {
    simShmUpdate(next);
    st.image = std::move(next);
    return true;
  }
  // The word "rebuild" is a signal from simBuildImage that the change does not fit, not a message
  // for the user. Any other text is a real error and goes back to the caller.
  if (error != "rebuild") return false;
  // Outgrown: new memory, as the server does, then tell the agent.
  return simRepublish(st, error);
}

// A root counter's name and an unsigned 32-bit value for it.
bool simParseCounter(const std::string& field, const std::string& text, uint32_t* value) {
  long long v = 0;
  // The range check comes before the cast, which would otherwise wrap: 4294967295 passes,
  // 4294967296 and -1 are refused. On refusal *value stays untouched.
  if (!simIsRootCounter(field) || !simParseInt(text, v) || v < 0 || v > 0xffffffffLL) return false;
  *value = static_cast<uint32_t>(v);
  return true;
}

// Replies must begin with OK or ERR, because simControl derives its exit code from the first two
// characters.
std::string simOk(const std::string& text = "") { return text.empty() ? "OK" : "OK " + text; }
std::string simErr(const std::string& text) { return "ERR " + text; }

// The control commands: what `ctl --help` lists and an unknown command's
// reply names.
struct SimCommandHelp {
  const char* usage;
  const char* does;
};
// This table is help text and does not dispatch anything. A new command needs a branch in
// simExecute as well as a row here.
constexpr SimCommandHelp kSimCommands[] = {
    {"status", "running or stopped, server number and process id"},
    {"stop", "stop the server: remove its memory, event and information file"},
    {"start [--number N]", "start it again, optionally as server number N (0 to 255)"},
    {"crash", "die at once, leaving memory, event and information file behind"},
    {"rebuild [FIELD=VALUE ...]", "lay the memory out afresh (with these root counters) and signal NOTIFY_SNMP_EVENT"},
    {"mode N [STATE COUNT]", "set the server mode (and the recovery state and count)"},
    {"checkpoint on|off", "set or clear the checkpoint flag"},
    {"set FIELD VALUE", "set a root counter to an unsigned 32-bit value"},
    {"session add [USER]", "add a session; replies with its id"},
    {"session drop ID", "remove a session"},
    {"lock add SESSION DATABASE TABLE [ROWID [TYPE]]", "give a session a lock on a table"},
    {"lock drop SESSION", "remove the session's last lock"},
    {"open-db NAME [--exclusive]", "a new session that has database NAME open"},
    {"chunk offline N", "mark chunk N offline"},
    {"fault POINTER on|off", "point a record address where no process can read"},
    {"table add DATABASE NAME [T|V|P|S [DBSPACE]]", "add a table to the database's catalog; replies with its tabid"},
    {"table drop DATABASE NAME", "drop a table from the database's catalog"},
    {"backup add OBJECT [TYPE [STATUS [LEVEL [END]]]]", "record a backup action; replies with action and object id"},
};

std::string simUsage() {
  std::string text = "commands:";
  // The loop variable is a reference, so comparing its address with the array's start finds the
  // first row, which gets a space instead of a bar.
  for (const SimCommandHelp& c : kSimCommands) text += std::string(&c == kSimCommands ? " " : " | ") + c.usage;
  return simErr(text);
}

}  // namespace

std::string simCommandList() {
  std::string text;
  for (const SimCommandHelp& c : kSimCommands) {
    std::string usage = c.usage;
    // Descriptions start in column 30: two spaces of indent plus a usage padded to 28. "status"
    // has 6 characters and gets 22 spaces; a usage of 28 or more puts its description on the next
    // line behind 30 spaces.
    text += "  " + usage + (usage.size() < 28 ? std::string(28 - usage.size(), ' ') : "\n" + std::string(30, ' ')) +
            c.does + "\n";
  }
  return text;
}

// Works in order from files to memory, event, information file and registration, and returns false
// at the first step that fails. running turns true only at the end, so a start that is undone
// through simStopServer does not log a server as stopped.
bool simStartServer(SimServerState& st, std::string& error) {
  SimModel& m = st.model;
  if (!simWriteInstallFiles(st.dir, m, error) || !simWriteCatalogs(st.dir, m, error)) return false;
  st.image = SimImage{};
  if (!simBuildImage(m, ntShmFirstKey(m.server.number), simMainThread(), st.image, error)) return false;
  if (!simShmPublish(st.image, error)) return false;
  simForgetNamedObject(kNotifyEvent);  // one left by a server that crashed
  // An auto-reset event that starts unsignalled: each SetEvent releases one waiter and the event
  // then clears itself.
  st.event = CreateEventA(nullptr, FALSE, FALSE, kNotifyEvent);
  if (st.event == nullptr) {
    error = "cannot create the event NOTIFY_SNMP_EVENT (error " + std::to_string(GetLastError()) + ")";
    // This start has made neither the event nor the information file yet, so the memory is the
    // only channel to take back.
    simShmRemove(st.image);
    return false;
  }
  // The information file last: it tells the world that the server is there.
  if (!simWriteInfoFile(st.dir, m, error)) {
    // simStopServer goes by the image addresses and the event handle, not by running, so it can
    // also undo a start that got only this far.
    simStopServer(st);
    return false;
  }
  if (st.registerClient && !simRegister(st, error)) {
    simStopServer(st);
    return false;
  }
  st.running = true;
  char buf[160];
  std::snprintf(buf, sizeof buf, "server %s number %d up at 0x%08X, %zu segment(s), first key %d",
                m.server.name.c_str(), m.server.number, st.image.geom[0].address, st.image.geom.size(),
                ntShmFirstKey(m.server.number));
  // The text goes in as an argument, so a percent sign in the server's name is not read as a
  // conversion.
  simLog("%s", buf);
  return true;
}

void simStopServer(SimServerState& st) {
  // A real server leaves its memory in the shutting-down mode with no main
  // thread before it goes; an agent that still has the segments mapped
  // reads exactly that after the names are gone.
  if (st.image.rootAddress != 0)
    qsShmPut16(qsShmPtr(st.image.rootAddress), ROOT_MODE, static_cast<uint16_t>(SHM_MODE_SHUTTING_DOWN));
  // Both writes must come before simShmRemove, while the addresses are still mapped. A zero
  // address means there is no image, as when simRepublish calls this after a failed rebuild.
  if (st.image.processAddress != 0) qsShmPut32(qsShmPtr(st.image.processAddress), PROC_MAIN_THREAD, 0);
  simRemoveInfoFile(st.dir, st.model);
  simShmRemove(st.image);
  // Clearing the image zeroes its addresses, so a second call skips the writes above.
  st.image = SimImage{};
  if (st.event != nullptr) {
    CloseHandle(st.event);
    st.event = nullptr;
  }
  simForgetNamedObject(kNotifyEvent);
  if (st.running) simLog("server %s stopped", st.model.server.name);
  st.running = false;
}

namespace {

bool simRepublish(SimServerState& st, std::string& error) {
  // The old memory goes first because the new one is laid out from the same first key, which
  // depends only on the server number.
  simShmRemove(st.image);
  st.image = SimImage{};
  if (simBuildImage(st.model, ntShmFirstKey(st.model.server.number), simMainThread(), st.image, error) &&
      simShmPublish(st.image, error)) {
    // Signalled after publishing, so an agent that wakes up finds the new memory in place.
    if (st.event != nullptr) SetEvent(st.event);
    return true;
  }
  // The old memory is gone and the new could not be made (on Windows its
  // names stay taken while an agent still maps the old pieces): the server
  // has no memory left, so it stops instead of writing on through
  // addresses that nothing maps any more.
  st.image = SimImage{};
  simLog("server %s cannot lay its memory out again: %s", st.model.server.name, error);
  // With the image already empty, this removes the information file and the event without touching
  // shared memory.
  simStopServer(st);
  error += "; the server stopped";
  return false;
}

}  // namespace

// Most branches change the model and fall through to the shared simRefresh at the end. Those that
// reply with an id or number refresh themselves and return early. A crash is only flagged here, so
// that simRun can send the reply before the process dies.
std::string simExecute(SimServerState& st, const std::vector<std::string>& w, bool& crash) {
  crash = false;
  SimModel& m = st.model;
  std::string error;
  if (w.empty()) return simUsage();
  const std::string& cmd = w[0];
  long long n = 0, v = 0;
  if (cmd == "status") {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%s number %d pid %d", st.running ? "running" : "stopped", m.server.number,
                  simProcessId());
    return simOk(buf);
  }
  if (cmd == "stop") {
    if (!st.running) return simErr("the server is not running");
    simStopServer(st);
    return simOk();
  }
  if (cmd == "start") {
    if (st.running) return simErr("the server is running");
    if (w.size() == 3 && w[1] == "--number" && simParseInt(w[2], n) && n >= 0 && n <= 255) {
      // The number is kept in the model, so a later plain "start" uses it again.
      m.server.number = static_cast<int>(n);
    } else if (w.size() != 1) {
      return simErr("usage: start [--number N] (N within 0 to 255)");
    }
    // A restarted server reports when it came up; its counters and mode are
    // kept, so a test can tell the old values from the new memory's.
    m.server.startTime = static_cast<uint32_t>(time(nullptr));
    if (!simStartServer(st, error)) return simErr(error);
    return simOk();
  }
  if (cmd == "crash") {
    crash = true;
    return simOk();
  }
  // status, stop, start and crash are handled above because they also make sense for a stopped
  // server; everything below needs its memory.
  if (!st.running) return simErr("the server is not running");
  if (cmd == "rebuild") {
    // Counters given here exist only in the new memory: an agent still
    // reading the old memory sees the old values, so a test can tell which
    // memory an answer came from.
    std::map<std::string, uint32_t> counters;
    for (size_t i = 1; i < w.size(); ++i) {
      size_t eq = w[i].find('=');
      std::string field = w[i].substr(0, eq);
      // Values collect in a local map, so one bad argument rejects the command before the model
      // changes. Without an equals sign eq is npos and field is the whole word, which this test
      // refuses before parsing. If a field is given twice, the last value wins.
      if (eq == std::string::npos || !simParseCounter(field, w[i].substr(eq + 1), &counters[field]))
        return simErr("usage: rebuild [FIELD=VALUE ...] (unsigned 32-bit values; FIELD one of the root counters)");
    }
    for (const auto& c : counters) m.server.counters[c.first] = c.second;
    // Goes straight to simRepublish, even when the change would fit in place, so that the memory
    // really is replaced and the event signalled.
    if (!simRepublish(st, error)) return simErr(error);
    return simOk();
  }
  if (cmd == "mode") {
    if ((w.size() != 2 && w.size() != 4) || !simParseInt(w[1], n) || n < -32768 || n > 32767)
      return simErr("usage: mode N [RECOVERY-STATE RECOVERY-COUNT]");
    m.server.mode = static_cast<int>(n);
    if (w.size() == 4) {
      long long c = 0;
      if (!simParseInt(w[2], v) || !simParseInt(w[3], c)) return simErr("usage: mode N [RECOVERY-STATE RECOVERY-COUNT]");
      m.server.recoveryState = static_cast<int>(v);
      m.server.recoveryCount = static_cast<int>(c);
    }
  } else if (cmd == "checkpoint") {
    if (w.size() != 2 || (w[1] != "on" && w[1] != "off")) return simErr("usage: checkpoint on|off");
    m.server.checkpoint = w[1] == "on" ? 1 : 0;
  } else if (cmd == "set") {
    uint32_t value = 0;
    if (w.size() != 3 || !simParseCounter(w[1], w[2], &value))
      return simErr("usage: set FIELD VALUE (an unsigned 32-bit value; FIELD one of the root counters)");
    m.server.counters[w[1]] = value;
  } else if (cmd == "session" && w.size() >= 2 && w[1] == "add") {
    SimSession s;
    int id = 1;
    // The new id is one above the highest in use: ids 1 and 4 give 5, and an empty list gives 1.
    // The process id follows from it, here 20005. Dropping the highest session frees its id for
    // reuse.
    for (const SimSession& x : m.sessions) id = std::max(id, x.id + 1);
    s.id = id;
    s.user = w.size() >= 3 ? w[2] : "qsuser";
    s.pid = 20000 + id;
    s.connectTime = static_cast<uint32_t>(time(nullptr));
    m.sessions.push_back(s);
    if (!simRefresh(st, error)) return simErr(error);
    return simOk(std::to_string(id));
  } else if (cmd == "session" && w.size() == 3 && w[1] == "drop") {
    if (!simParseInt(w[2], n) || simFindSession(m, n) == nullptr) return simErr("no session " + w[2]);
    m.sessions.erase(std::remove_if(m.sessions.begin(), m.sessions.end(), [&](const SimSession& s) { return s.id == n; }),
                     m.sessions.end());
  } else if (cmd == "lock" && w.size() >= 5 && w[1] == "add") {
    SimSession* s = simParseInt(w[2], n) ? simFindSession(m, n) : nullptr;
    if (s == nullptr) return simErr("no session " + w[2]);
    SimLock l;
    l.database = w[3];
    l.table = w[4];
    // A part number of 0 means the table is unknown.
    l.partnum = simPartnumOf(m, l.database, l.table);
    if (l.partnum == 0) return simErr("no table " + w[3] + ":" + w[4]);
    if (w.size() >= 6 && (!simParseInt(w[5], v) || v < 0)) return simErr("bad row id " + w[5]);
    l.rowid = w.size() >= 6 ? static_cast<uint32_t>(v) : 0;
    // The optional arguments are positional, so TYPE can be given only after ROWID. Left out, they
    // become row 0 and type 2. All checks finish before the session is touched.
    if (w.size() >= 7 && (!simParseInt(w[6], v) || v < 1 || v > 127)) return simErr("bad lock type " + w[6]);
    l.type = w.size() >= 7 ? static_cast<int>(v) : 2;
    l.grantTime = static_cast<uint32_t>(time(nullptr));
    s->hasTransaction = true;
    s->locks.push_back(l);
    size_t number = s->locks.size();
    if (!simRefresh(st, error)) return simErr(error);
    return simOk(std::to_string(number));
  } else if (cmd == "lock" && w.size() == 3 && w[1] == "drop") {
    SimSession* s = simParseInt(w[2], n) ? simFindSession(m, n) : nullptr;
    // The empty check is required, since pop_back on an empty vector is undefined.
    if (s == nullptr || s->locks.empty()) return simErr("session " + w[2] + " holds no lock");
    s->locks.pop_back();
  } else if (cmd == "open-db") {
    bool exclusive = w.size() == 3 && w[2] == "--exclusive";
    if (w.size() != 2 && !exclusive) return simErr("usage: open-db NAME [--exclusive]");
    const SimDatabase* db = nullptr;
    for (const SimDatabase& d : m.databases)
      if (d.name == w[1]) db = &d;
    if (db == nullptr) return simErr("no database " + w[1]);
    SimSession s;
    int id = 1;
    for (const SimSession& x : m.sessions) id = std::max(id, x.id + 1);
    s.id = id;
    s.user = "qsuser";
    s.pid = 20000 + id;
    s.connectTime = static_cast<uint32_t>(time(nullptr));
    s.hasSql = true;
    s.database = db->name;
    s.hasTransaction = true;
    // An open database shows up as a lock on its row in sysmaster:sysdatabases. The row id names
    // the database, and the lock type tells shared use from exclusive use.
    SimLock l;
    l.database = "sysmaster";
    l.table = "sysdatabases";
    l.partnum = SHM_SYSDATABASES_PARTNUM;
    l.rowid = static_cast<uint32_t>(db->rowid);
    l.type = exclusive ? LOCK_TYPE_EXCLUSIVE : LOCK_TYPE_SHARED;
    l.grantTime = static_cast<uint32_t>(time(nullptr));
    s.locks.push_back(l);
    m.sessions.push_back(s);
    if (!simRefresh(st, error)) return simErr(error);
    return simOk(std::to_string(id));
  } else if (cmd == "chunk") {
    SimChunk* c = nullptr;
    if (w.size() == 3 && w[1] == "offline" && simParseInt(w[2], n))
      for (SimChunk& x : m.chunks)
        if (x.number == n) c = &x;
    if (c == nullptr) return simErr("usage: chunk offline N (N a chunk number)");
    // Clears the online bit and sets the offline bit, leaving the chunk's other flags as they
    // were.
    c->flags = static_cast<uint16_t>((c->flags & ~CHUNK_FLAG_ONLINE) | CHUNK_FLAG_OFFLINE);
  } else if (cmd == "table" || cmd == "backup") {
    bool memoryChanged = false;
    std::string reply = simCatalogCommand(m, st.dir, w, &memoryChanged);
    // The catalog command reports whether the model behind the memory changed; if not, the layout
    // is left alone. Its reply, good or bad, is passed on as it is.
    if (memoryChanged && !simRefresh(st, error)) return simErr(error);
    return reply;
  } else if (cmd == "fault") {
    if (w.size() != 3 || !simIsFaultPointer(w[1]) || (w[2] != "on" && w[2] != "off")) {
      std::string names;
      for (const std::string& p : simFaultPointerNames()) names += " " + p;
      return simErr("usage: fault POINTER on|off; POINTER one of" + names);
    }
    if (w[2] == "on") m.faults.insert(w[1]);
    else m.faults.erase(w[1]);
  } else {
    return simUsage();
  }
  // Shared end of the branches that only changed the model: the change reaches the memory here.
  if (!simRefresh(st, error)) return simErr(error);
  return simOk();
}

int simRun(const std::string& scenario, const std::string& dir, bool registerClient) {
  SimServerState st;
  st.dir = dir;
  st.registerClient = registerClient;
  std::string error;
  if (!simLoadScenario(scenario, st.model, error)) {
    simLog("bad scenario %s: %s", scenario, error);
    return SIM_EXIT_SCENARIO;
  }
  if (!simControlNameUsable(dir, error)) {
    simLog("%s%s", error);
    return SIM_EXIT_SCENARIO;
  }
  // Nothing is written before both guards pass: a refused start leaves the
  // running server's files, memory, event and control channel as they were.
  SimPrefixLock prefixLock;
  if (!simLockPrefix(prefixLock, error)) {
    simLog("cannot start: %s%s", error);
    return SIM_EXIT_IN_USE;
  }
  // Checked in addition to the prefix lock, because the directory is a separate claim with its own
  // control channel.
  if (simControlServed(dir)) {
    simLog("cannot start: a running qssim serves the installation directory %s (socket %s)", dir, simControlPath(dir));
    simUnlockPrefix(prefixLock);
    return SIM_EXIT_IN_USE;
  }
  // Installed before anything is made, so a stop request during the start just sets a flag, and
  // the loop below ends with the normal cleanup.
  simCatchStopRequests();
  if (!simStartServer(st, error)) {
    simLog("cannot start: %s%s", error);
    simUnlockPrefix(prefixLock);
    return SIM_EXIT_START;
  }
  SimControlChannel channel;
  if (!simControlListen(dir, channel, error)) {
    simLog("%s%s", error);
    simStopServer(st);
    simUnlockPrefix(prefixLock);
    return SIM_EXIT_START;
  }
  simLog("control socket %s", channel.path);
  uint32_t lastTick = 0;
  while (!simStopRequested()) {
    SimControlClient client;
    std::string line;
    // The 250 ms limit lets an idle server notice stop requests and keep its clock going. A false
    // result means a timeout or a client that sent nothing.
    bool got = simControlNext(channel, 250, client, line);
    uint32_t now = static_cast<uint32_t>(time(nullptr));
    // The clock moves at most once per second, as time() counts whole seconds, and stands still
    // while the server is stopped and has no image.
    if (st.running && now != lastTick) {
      simShmTick(st.image, now);
      lastTick = now;
    }
    if (!got) continue;
    std::vector<std::string> words;
    size_t pos = 0;
    // Splits at tabs, so words may contain spaces. Two tabs in a row give an empty word, a
    // trailing tab adds none, and an empty line gives no words, which simExecute answers with the
    // usage.
    while (pos < line.size()) {
      size_t end = line.find('\t', pos);
      if (end == std::string::npos) end = line.size();
      words.push_back(line.substr(pos, end - pos));
      pos = end + 1;
    }
    bool crash = false;
    std::string reply = simExecute(st, words, crash);
    simLog("ctl %s: %s", line.empty() ? "(empty)" : [&] { std::string s = line; std::replace(s.begin(), s.end(), '\t', ' '); return s; }(), reply);
    if (!simControlAnswer(channel, client, reply)) simLog("cannot answer a control command%s%s");
    // Comes after the answer so that the client gets its OK. simExitNow skips simStopServer and
    // the cleanup below.
    if (crash) {
      simLog("crashing: memory, event and information file stay behind%s%s");
      simExitNow(SIM_EXIT_CRASHED);
    }
  }
  simLog("signal received, stopping%s%s");
  if (st.running) simStopServer(st);
  simControlClose(channel);
  // The lock is released last, so another server cannot take the prefix while this one is still
  // removing its channels.
  simUnlockPrefix(prefixLock);
  return SIM_EXIT_OK;
}

// Joins the words with tabs, which simRun splits again, so an argument with spaces stays whole but
// one containing a tab would become two. Returns 0 for an OK reply, 1 for any other, including an
// empty one, and 2 when the exchange itself failed.
int simControl(const std::string& dir, const std::vector<std::string>& words) {
  std::string line;
  for (size_t i = 0; i < words.size(); ++i) line += (i ? "\t" : "") + words[i];
  std::string reply, error;
  if (!simControlSend(dir, line, reply, error)) {
    std::fprintf(stderr, "qssim ctl: %s\n", error.c_str());
    return 2;
  }
  std::fputs(reply.c_str(), stdout);
  return reply.compare(0, 2, "OK") == 0 ? 0 : 1;
}
