/*
** The simulated server's state: what a scenario file describes and what the
** control commands change. Plain records; the memory image, the
** installation files and the catalog databases are all rendered from it.
*/
#ifndef QS_TOOLS_QSSIM_SIM_MODEL_H
#define QS_TOOLS_QSSIM_SIM_MODEL_H

#include <stdint.h>

#include <map>
#include <set>
#include <string>
#include <vector>

struct SimPartitionStats {
  bool open = false;  // listed among the server's open partitions
  uint16_t flags = 0;
  int16_t users = 0;
  uint32_t lockRequests = 0, lockWaits = 0, lockTimeouts = 0;
  uint32_t isamReads = 0, isamWrites = 0, bufferReads = 0, bufferWrites = 0;
};

struct SimFragment {
  char fragType = 'T';  // 'T' table fragment, 'I' index fragment
  std::string indexName;
  char strategy = 'R';  // 'R' round robin, 'E' expression, 'T' table
  int evalPos = 0;
  std::string expression;
  std::string dbspace;
  uint32_t partnum = 0;  // assigned
  uint32_t extents = 1, pagesAllocated = 16, pagesUsed = 8;
  SimPartitionStats active;
};

struct SimTable {
  int tabid = 0;
  std::string name, owner;
  char tabType = 'T', lockLevel = 'P';
  int rowSize = 100, columns = 4, indexes = 1, rows = 0;
  int createdDay = 0;  // day number since 1899-12-31
  std::string dbspace;  // empty: the database's
  uint32_t partnum = 0;  // assigned; 0 for a fragmented table or a view
  uint32_t extents = 1, pagesAllocated = 16, pagesUsed = 8;
  std::vector<SimFragment> fragments;
  SimPartitionStats active;
};

struct SimDatabase {
  std::string name, owner, dbspace;
  uint32_t created = 0;
  int flags = 1;  // bit 0 logging, bit 1 buffered, bit 2 ANSI
  int rowid = 0;
  uint32_t partnum = 0;  // assigned
  std::vector<SimTable> tables;
};

struct SimChunk {
  int number = 0;
  int dbspace = 0;
  std::string path;
  uint32_t offset = 0, size = 1000, free = 500;
  uint16_t flags = 0x0040;
  uint32_t reads = 0, writes = 0, bytesRead = 0, bytesWritten = 0;
  bool mirrored = false;
  std::string mirrorPath;
  uint32_t mirrorOffset = 0;
  uint16_t mirrorFlags = 0x0050;
};

struct SimDbspace {
  int number = 0;
  std::string name, owner;
  uint16_t flags = 0;
  uint32_t created = 0;
};

struct SimLog {
  int id = 0;
  uint16_t flags = 0x0001;
  uint32_t fillTime = 0;
  int chunk = 1;
  uint32_t pages = 500, pagesUsed = 0;
  bool inUse = true;
};

struct SimLock {
  std::string database, table;
  uint32_t partnum = 0;  // 0: from database and table
  uint32_t rowid = 0;
  int type = 2;
  uint32_t grantTime = 0;
};

// A thread of a session after its first one, with its own counters and,
// when locksHeld is not negative, a transaction record holding that many.
struct SimThread {
  uint32_t flags = 0;
  uint32_t waitMutex = 0, waitCondition = 0;
  std::map<std::string, uint32_t> stats;
  int locksHeld = -1;
};

struct SimSession {
  int id = 0;
  std::string user, host, tty;
  int pid = 0;
  uint32_t connectTime = 0;
  uint32_t flags = 0;
  int threads = 1;
  uint32_t threadFlags = 0;
  uint32_t waitMutex = 0, waitCondition = 0;
  std::map<std::string, uint32_t> stats;  // thread counters of the first thread
  std::vector<SimThread> moreThreads;     // the second thread on; threads beyond them are bare
  std::vector<uint32_t> memoryPools;
  bool hasSql = false;
  std::string programVersion, database, statement, lastStatement;
  int isolation = 1;
  int lockWaitOn = 0, lockWaitSeconds = 0;
  float cost = 0, estimatedRows = 0;
  bool hasSqlError = false;
  int sqlError = 0, isamError = 0;
  bool hasTransaction = false;
  uint32_t txFlags = 0, firstLog = 0, lastLog = 0;
  std::vector<SimLock> locks;
  bool waiting = false;
  SimLock waitsFor;
};

struct SimBackup {
  int actionId = 0, objectId = 0, status = 0;
  std::string end;  // "YYYY-MM-DD hh:mm:ss"
  std::string object;
  std::string objectType = "R";
  int level = 0;
};

struct SimMemory {
  uint32_t pieceSize = 262144;  // bytes of each piece of the first two segments
  int segments = 2;             // segments in the chain; sessions live in the second
  uint32_t mapAddress = 0;      // where the first segment must be mapped; 0: shmBase
  uint32_t lockTableSize = 0;   // lock records; 0: the locks in use plus room
};

struct SimServer {
  std::string name = "qestra1";
  int number = 0;
  uint32_t shmBase = 0x0C000000u;
  int mode = 3;
  std::string version = "7.23.TC1A5";
  std::string configFile;       // default "qsconfig.<name>"
  std::string sqlhosts;         // the SQL hosts source written to the information file
  std::string host = "localhost", service = "qs_qestra1", protocol = "qssoctcp";
  int recoveryState = 3, recoveryCount = 0;
  uint16_t checkpoint = 0;
  uint32_t blockWord = 0;
  uint32_t startTime = 0;
  int pageSize = 2048;
  int vps = 4;
  uint32_t latchWaits = 0;
  uint32_t inboundAssocs = 0, accInboundAssocs = 0, highwaterInbound = 0, maxInbound = 0;
  uint32_t lastInboundTime = 0;
  uint32_t netReceives = 0, netSends = 0, netRejected = 0;
  bool hasDss = true;
  std::map<std::string, uint32_t> dss;
  std::map<std::string, uint32_t> counters;
  int ckptLog = 0;  // id of the log with the last checkpoint
  std::map<std::string, std::string> config;  // further configuration parameters
  std::vector<std::string> configLines;       // further lines of the file as written (a parameter twice)
};

struct SimPhysLog {
  int chunk = 1;
  uint32_t pages = 1000, pagesUsed = 120;
  int16_t bufferSize = 32, bufferUsed = 4;
};

struct SimModel {
  SimServer server;
  SimMemory memory;
  std::vector<SimDbspace> dbspaces;
  std::vector<SimChunk> chunks;
  std::vector<SimLog> logs;
  SimPhysLog physLog;
  std::vector<SimDatabase> databases;
  std::vector<SimSession> sessions;
  std::vector<SimBackup> backups;
  std::set<std::string> faults;  // record addresses that point at unmapped memory
};

/* Reads a scenario file into model; fills every default and assigns
** partition numbers. Returns false with a message in error. */
bool simLoadScenario(const std::string& path, SimModel& model, std::string& error);
bool simParseScenario(const std::string& text, SimModel& model, std::string& error);

/* Completes a model: defaults that depend on others, partition numbers,
** row ids. Returns false with a message for an inconsistent model. */
bool simCompleteModel(SimModel& model, std::string& error);

/* Partition number of database:table (a lock's target), 0 when unknown. */
uint32_t simPartnumOf(const SimModel& model, const std::string& database, const std::string& table);

/* The dbspace number of a dbspace name, 0 when unknown. */
int simDbspaceNumber(const SimModel& model, const std::string& name);

#endif
