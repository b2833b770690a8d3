// Statements in the current database: execute, named cursors, singleton
// selects, and the host variables that carry values in and out. Statement
// texts go to the engine as written; values are bound, never pasted. A
// statement stays prepared on its database's handle once used, reset and
// rebound at its next use.
#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <vector>

#include "platform/base/text_cut.h"
#include "platform/esql/esql_internal.h"

namespace {

struct QsSqlCursor {
  std::string name;
  std::string text;
  sqlite3_stmt* stmt = nullptr;
  std::vector<QsSqlHostVar> inputs, outputs;
  bool open = false;
  bool done = false;  // the last row was fetched: the engine would start over
};

// Few cursors live at a time (one per reader); a vector is enough.
std::vector<QsSqlCursor> cursors;

// Statements kept prepared on a catalog's handle: the catalog statements are
// a handful, this bounds what other texts may leave behind.
const size_t kIdleStatements = 16;

QsSqlCursor* qsSqlFindCursor(const char* name) {
  if (name == nullptr) return nullptr;
  for (QsSqlCursor& c : cursors)
    if (c.name == name) return &c;
  return nullptr;
}

int qsSqlEngineError(int code) { return qsSqlSet(code, sqlite3_errmsg(qsSqlConn.current.db)); }

// The isolation statement, whatever its blanks and case.
bool qsSqlIsDirtyRead(const char* text) {
  std::string words;
  for (const char* p = text; *p != '\0'; p++) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (isspace(c)) {
      if (!words.empty() && words.back() != ' ') words.push_back(' ');
    } else {
      words.push_back(static_cast<char>(tolower(c)));
    }
  }
  if (!words.empty() && words.back() == ' ') words.pop_back();
  return words == "set isolation to dirty read";
}

// Which databases keep a transaction log, as sysmaster's list of databases
// says (bits 0..2 of their flags), read once and read again only when the
// sysmaster file changes.
struct QsSqlLoggingCache {
  std::string dataDir;
  QsFileIdentity version = {0, 0, 0, 0, -1, 0, 0};
  std::map<std::string, int> logging;
};
QsSqlLoggingCache loggingCache;

void qsSqlLoadLogging() {
  QsSqlLoggingCache& c = loggingCache;
  QsFileIdentity version;
  std::string path = qsSqlConn.dataDir + "/sysmaster.db";
  if (qsGetFileIdentity(path.c_str(), 1, &version) != 0) {
    c = QsSqlLoggingCache();
    return;
  }
  if (c.dataDir == qsSqlConn.dataDir && qsSameFileVersion(&c.version, &version)) return;
  c = QsSqlLoggingCache();
  c.dataDir = qsSqlConn.dataDir;
  c.version = version;
  QsSqlca saved = qsSqlca;
  QsSqlHandle master;
  if (qsSqlOpenCatalogFile("sysmaster", master) == 0) {
    sqlite3_stmt* st2 = nullptr;
    if (sqlite3_prepare_v2(master.db, "SELECT name, flags FROM sysdbspartn", -1, &st2, nullptr) == SQLITE_OK) {
      while (sqlite3_step(st2) == SQLITE_ROW) {
        const char* name = reinterpret_cast<const char*>(sqlite3_column_text(st2, 0));
        if (name != nullptr) c.logging[name] = (sqlite3_column_int(st2, 1) & 0x7) != 0 ? 1 : 0;
      }
    }
    sqlite3_finalize(st2);
    qsSqlCloseHandle(master);
  }
  qsSqlca = saved;
}

// Whether the current database keeps a transaction log; a database sysmaster
// does not list (the system databases themselves) is logged.
int qsSqlCurrentLogging() {
  if (qsSqlConn.logging >= 0) return qsSqlConn.logging;
  qsSqlLoadLogging();
  auto found = loggingCache.logging.find(qsSqlConn.current.name);
  qsSqlConn.logging = found != loggingCache.logging.end() ? found->second : 1;
  return qsSqlConn.logging;
}

int qsSqlBindInputs(sqlite3_stmt* st, const QsSqlHostVar* inputs, int count) {
  if (sqlite3_bind_parameter_count(st) != count) {
    char what[72];
    snprintf(what, sizeof what, "%d placeholders for %d input values", sqlite3_bind_parameter_count(st), count);
    return qsSqlSet(QS_SQL_SELECT_LIST_MISMATCH, what);
  }
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  for (int i = 0; i < count; i++) {
    const QsSqlHostVar& v = inputs[i];
    int rc = SQLITE_OK;
    switch (v.type) {
      case QS_SQL_INT32:
      case QS_SQL_DATE: rc = sqlite3_bind_int(st, i + 1, *static_cast<const int32_t*>(v.address)); break;
      case QS_SQL_INT16: rc = sqlite3_bind_int(st, i + 1, *static_cast<const int16_t*>(v.address)); break;
      case QS_SQL_STRING:
        rc = sqlite3_bind_text(st, i + 1, static_cast<const char*>(v.address),
                               static_cast<int>(strnlen(static_cast<const char*>(v.address), v.width)), SQLITE_TRANSIENT);
        break;
      case QS_SQL_FIXCHAR:
        rc = sqlite3_bind_text(st, i + 1, static_cast<const char*>(v.address), v.width, SQLITE_TRANSIENT);
        break;
      case QS_SQL_DATETIME:
        rc = sqlite3_bind_text(st, i + 1, static_cast<const QsSqlDatetime*>(v.address)->value, -1, SQLITE_TRANSIENT);
        break;
      case QS_SQL_TEXT: {
        const QsSqlText* t = static_cast<const QsSqlText*>(v.address);
        rc = t->data != nullptr ? sqlite3_bind_text(st, i + 1, t->data, t->size, SQLITE_TRANSIENT)
                                : sqlite3_bind_null(st, i + 1);
        break;
      }
    }
    if (rc != SQLITE_OK) return qsSqlEngineError(QS_SQL_STATEMENT_FAILED);
  }
  return 0;
}

// An integer column: a number, a null (0) or a text that is a whole number.
bool qsSqlColumnInteger(sqlite3_stmt* st, int i, long long* out) {
  switch (sqlite3_column_type(st, i)) {
    case SQLITE_NULL: *out = 0; return true;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: *out = sqlite3_column_int64(st, i); return true;
    default: {
      const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
      if (t == nullptr) return false;
      char* end = nullptr;
      errno = 0;
      *out = strtoll(t, &end, 10);
      return end != t && *end == '\0' && errno == 0;
    }
  }
}

int qsSqlColumnError(sqlite3_stmt* st, int i, const char* what) {
  char text[72];
  snprintf(text, sizeof text, "column %s %s", sqlite3_column_name(st, i), what);
  return qsSqlSet(QS_SQL_BAD_VALUE, text);
}

// Copies the row under st into the outputs; *cut is the 1-based position of
// the first output whose text was longer than its host variable (trailing
// blanks do not count), 0 when none was.
int qsSqlReadRow(sqlite3_stmt* st, const std::vector<QsSqlHostVar>& outputs, int* cut) {
  *cut = 0;
  for (size_t k = 0; k < outputs.size(); k++) {
    const QsSqlHostVar& v = outputs[k];
    int i = static_cast<int>(k);
    // Numbers are read as numbers: only the other types need the text.
    bool numeric = v.type == QS_SQL_INT32 || v.type == QS_SQL_DATE || v.type == QS_SQL_INT16;
    const char* text = numeric ? nullptr : reinterpret_cast<const char*>(sqlite3_column_text(st, i));
    int size = numeric ? 0 : sqlite3_column_bytes(st, i);
    long long n = 0;
    switch (v.type) {
      case QS_SQL_INT32:
      case QS_SQL_DATE:
        if (!qsSqlColumnInteger(st, i, &n)) return qsSqlColumnError(st, i, "is not a number");
        if (n < INT32_MIN || n > static_cast<long long>(UINT32_MAX)) return qsSqlColumnError(st, i, "is out of range");
        *static_cast<int32_t*>(v.address) = static_cast<int32_t>(n);
        break;
      case QS_SQL_INT16:
        if (!qsSqlColumnInteger(st, i, &n)) return qsSqlColumnError(st, i, "is not a number");
        if (n < INT16_MIN || n > UINT16_MAX) return qsSqlColumnError(st, i, "is out of range");
        *static_cast<int16_t*>(v.address) = static_cast<int16_t>(n);
        break;
      case QS_SQL_STRING: {
        char* out = static_cast<char*>(v.address);
        int len = text != nullptr ? size : 0;
        while (len > 0 && text[len - 1] == ' ') len--;  // character values lose their padding
        if (len > v.width - 1) {
          // A cut never ends in half a UTF-8 character.
          len = static_cast<int>(qsCutLength(text, static_cast<size_t>(len), static_cast<size_t>(v.width - 1)));
          if (*cut == 0) *cut = i + 1;
          while (len > 0 && text[len - 1] == ' ') len--;
        }
        if (len > 0) memcpy(out, text, static_cast<size_t>(len));
        out[len] = '\0';
        break;
      }
      case QS_SQL_FIXCHAR: {
        char* out = static_cast<char*>(v.address);
        int len = text != nullptr ? (size < v.width ? size : v.width) : 0;
        if (len > 0) memcpy(out, text, static_cast<size_t>(len));
        memset(out + len, ' ', static_cast<size_t>(v.width - len));
        break;
      }
      case QS_SQL_DATETIME:
        snprintf(static_cast<QsSqlDatetime*>(v.address)->value, sizeof(QsSqlDatetime::value), "%s",
                 text != nullptr ? text : "");
        break;
      case QS_SQL_TEXT: {
        QsSqlText* t = static_cast<QsSqlText*>(v.address);
        if (text == nullptr && sqlite3_column_type(st, i) == SQLITE_NULL) {
          t->data = nullptr;
          t->size = -1;
          break;
        }
        t->data = static_cast<char*>(malloc(static_cast<size_t>(size) + 1));
        if (t->data == nullptr) {
          t->size = -1;
          return qsSqlSet(QS_SQL_NO_MEMORY);
        }
        if (size > 0) memcpy(t->data, text, static_cast<size_t>(size));
        t->data[size] = '\0';
        t->size = size;
        break;
      }
    }
  }
  return 0;
}

// Success, with the cut of a text said in the communication area.
int qsSqlSetCut(int cut) {
  qsSqlSet(0);
  if (cut != 0) {
    qsSqlca.sqlwarn[0] = qsSqlca.sqlwarn[1] = 'W';
    qsSqlca.firstCut = cut;
  }
  return 0;
}

// Hands a statement back to the current database's handle, reset and
// without bindings, for the next use of its text.
void qsSqlKeepStatement(const char* text, sqlite3_stmt* st) {
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  auto& idle = qsSqlConn.current.idle;
  for (auto& s : idle) {
    if (s.first == text) {  // another cursor ran the same text
      sqlite3_finalize(st);
      return;
    }
  }
  if (idle.size() >= kIdleStatements) {
    sqlite3_finalize(idle.front().second);
    idle.erase(idle.begin());
  }
  idle.emplace_back(text, st);
}

// The statement of text in the current database, prepared on its handle
// before or now; it matches outputCount columns when that is not 0.
int qsSqlPrepare(const char* text, int outputCount, sqlite3_stmt** out) {
  *out = nullptr;
  if (!qsSqlConn.connected) return qsSqlSet(QS_SQL_NOT_CONNECTED);
  if (qsSqlConn.current.db == nullptr) return qsSqlSet(QS_SQL_NO_CURRENT_DATABASE);
  if (outputCount < 0 || outputCount > QS_SQL_MAX_HOST_VARIABLES) return qsSqlSet(QS_SQL_TOO_MANY_HOST_VARIABLES);
  sqlite3_stmt* st = nullptr;
  auto& idle = qsSqlConn.current.idle;
  for (size_t i = 0; text != nullptr && i < idle.size(); i++) {
    if (idle[i].first != text) continue;
    st = idle[i].second;
    idle.erase(idle.begin() + static_cast<long>(i));
    break;
  }
  if (st == nullptr && (text == nullptr || sqlite3_prepare_v2(qsSqlConn.current.db, text, -1, &st, nullptr) != SQLITE_OK ||
                        st == nullptr)) {
    qsSqlEngineError(QS_SQL_STATEMENT_FAILED);
    sqlite3_finalize(st);
    return qsSqlca.sqlcode;
  }
  if (outputCount > 0 && sqlite3_column_count(st) != outputCount) {
    char what[72];
    snprintf(what, sizeof what, "%d columns for %d host variables", sqlite3_column_count(st), outputCount);
    qsSqlKeepStatement(text, st);
    return qsSqlSet(QS_SQL_SELECT_LIST_MISMATCH, what);
  }
  *out = st;
  return 0;
}

}  // namespace

void qsSqlFreeStatements() {
  for (QsSqlCursor& c : cursors) qsSqlKeepStatement(c.text.c_str(), c.stmt);
  cursors.clear();
}

extern "C" int qsSqlExecute(const char* text) {
  if (!qsSqlConn.connected) return qsSqlSet(QS_SQL_NOT_CONNECTED);
  if (qsSqlConn.current.db == nullptr) return qsSqlSet(QS_SQL_NO_CURRENT_DATABASE);
  if (text != nullptr && qsSqlIsDirtyRead(text))
    return qsSqlSet(qsSqlCurrentLogging() ? 0 : QS_SQL_NO_LOGGING, qsSqlConn.current.name.c_str());
  sqlite3_stmt* st = nullptr;
  if (qsSqlPrepare(text, 0, &st) != 0) return qsSqlca.sqlcode;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
  }
  int code = rc == SQLITE_DONE ? qsSqlSet(0) : qsSqlEngineError(QS_SQL_STATEMENT_FAILED);
  qsSqlKeepStatement(text, st);
  return code;
}

extern "C" int qsSqlDeclare(const char* name, const char* text, const QsSqlHostVar* inputs, int inputCount,
                            const QsSqlHostVar* outputs, int outputCount) {
  if (name == nullptr || name[0] == '\0') return qsSqlSet(QS_SQL_CURSOR_NOT_DECLARED);
  if (qsSqlFindCursor(name) != nullptr) return qsSqlSet(QS_SQL_CURSOR_DECLARED, name);
  if (inputCount < 0 || inputCount > QS_SQL_MAX_HOST_VARIABLES) return qsSqlSet(QS_SQL_TOO_MANY_HOST_VARIABLES);
  sqlite3_stmt* st = nullptr;
  if (qsSqlPrepare(text, outputCount, &st) != 0) return qsSqlca.sqlcode;
  QsSqlCursor c;
  c.name = name;
  c.text = text;
  c.stmt = st;
  c.inputs.assign(inputs, inputs + inputCount);
  c.outputs.assign(outputs, outputs + outputCount);
  cursors.push_back(c);
  return qsSqlSet(0);
}

extern "C" int qsSqlOpen(const char* name) {
  QsSqlCursor* c = qsSqlFindCursor(name);
  if (c == nullptr) return qsSqlSet(QS_SQL_CURSOR_NOT_DECLARED, name);
  if (qsSqlBindInputs(c->stmt, c->inputs.data(), static_cast<int>(c->inputs.size())) != 0) return qsSqlca.sqlcode;
  c->open = true;
  c->done = false;
  return qsSqlSet(0);
}

extern "C" int qsSqlFetch(const char* name) {
  QsSqlCursor* c = qsSqlFindCursor(name);
  if (c == nullptr) return qsSqlSet(QS_SQL_CURSOR_NOT_DECLARED, name);
  if (!c->open) return qsSqlSet(QS_SQL_CURSOR_NOT_OPEN, name);
  if (c->done) return qsSqlSet(QS_SQL_NOT_FOUND);
  int rc = sqlite3_step(c->stmt);
  if (rc == SQLITE_DONE) {
    c->done = true;
    return qsSqlSet(QS_SQL_NOT_FOUND);
  }
  if (rc != SQLITE_ROW) return qsSqlEngineError(QS_SQL_FETCH_FAILED);
  int cut = 0;
  if (qsSqlReadRow(c->stmt, c->outputs, &cut) != 0) return qsSqlca.sqlcode;
  qsSqlSetCut(cut);
  return 0;
}

extern "C" int qsSqlClose(const char* name) {
  QsSqlCursor* c = qsSqlFindCursor(name);
  if (c == nullptr) return qsSqlSet(QS_SQL_CURSOR_NOT_DECLARED, name);
  if (!c->open) return qsSqlSet(QS_SQL_CURSOR_NOT_OPEN, name);
  sqlite3_reset(c->stmt);
  c->open = false;
  return qsSqlSet(0);
}

extern "C" int qsSqlFree(const char* name) {
  for (size_t i = 0; i < cursors.size(); i++) {
    if (name == nullptr || cursors[i].name != name) continue;
    qsSqlKeepStatement(cursors[i].text.c_str(), cursors[i].stmt);
    cursors.erase(cursors.begin() + static_cast<long>(i));
    return qsSqlSet(0);
  }
  return qsSqlSet(QS_SQL_CURSOR_NOT_DECLARED, name);
}

extern "C" int qsSqlSelect(const char* text, const QsSqlHostVar* inputs, int inputCount, const QsSqlHostVar* outputs,
                           int outputCount) {
  if (inputCount < 0 || inputCount > QS_SQL_MAX_HOST_VARIABLES) return qsSqlSet(QS_SQL_TOO_MANY_HOST_VARIABLES);
  if (!qsSqlConn.connected) return qsSqlSet(QS_SQL_NOT_CONNECTED);
  if (qsSqlConn.current.db == nullptr) return qsSqlSet(QS_SQL_NO_CURRENT_DATABASE);
  if (text == nullptr) return qsSqlSet(QS_SQL_STATEMENT_FAILED);
  // The same select runs once per table or backup: it stays prepared on
  // the database's handle.
  sqlite3_stmt* st = nullptr;
  if (qsSqlPrepare(text, outputCount, &st) != 0) return qsSqlca.sqlcode;
  if (qsSqlBindInputs(st, inputs, inputCount) != 0) {
    qsSqlKeepStatement(text, st);
    return qsSqlca.sqlcode;
  }
  int rc = sqlite3_step(st);
  int code;
  if (rc == SQLITE_DONE) {
    code = qsSqlSet(QS_SQL_NOT_FOUND);
  } else if (rc != SQLITE_ROW) {
    code = qsSqlEngineError(QS_SQL_FETCH_FAILED);
  } else {
    std::vector<QsSqlHostVar> out(outputs, outputs + outputCount);
    int cut = 0;
    code = qsSqlReadRow(st, out, &cut) != 0 ? qsSqlca.sqlcode : qsSqlSetCut(cut);
  }
  qsSqlKeepStatement(text, st);
  return code;
}

extern "C" void qsSqlFreeText(QsSqlText* text) {
  if (text == nullptr) return;
  free(text->data);
  text->data = nullptr;
  text->size = -1;
}
