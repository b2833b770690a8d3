// The row getters' test double: every getter of rows.h, served from fake::tables.
#include "getter_double.h"

#include <stddef.h>
#include <string.h>

#include <algorithm>

#include "qssnmpapi/rows.h"

namespace fake {

// Rows by getter name, the same text that serve looks up. Within a table the keys must stay
// sorted, because serve finds rows by binary search, and each key must hold the index parts in the
// order of the getter's field list.
std::map<std::string, Table> tables;
// Calls in the order they were made, with the arguments as the handler passed them. Calls that
// found no row are recorded too.
std::vector<Call> calls;

// Clears rows, fill functions and recorded calls together, so nothing from one test can answer or
// be counted in the next.
void reset() {
  tables.clear();
  calls.clear();
}

// Inserts the key at its sorted place, so a test may add rows in any order. The table is created
// on first use; a key added twice is kept twice.
void addRow(const std::string& getter, const Key& key) {
  auto& rows = tables[getter].rows;
  rows.insert(std::lower_bound(rows.begin(), rows.end(), key), key);
}

// Builds a key in SNMP instance form, where a string index is its length followed by one part per
// character: {1}, "ab", {3} gives 1, 2, 97, 98, 3. With the length first, a shorter text sorts
// before a longer one, so "z" comes before "aa".
Key stringKey(std::vector<UINT> before, const std::string& text, std::vector<UINT> after) {
  Key key = before;
  key.push_back(static_cast<UINT>(text.size()));
  // Read as unsigned char, a byte above 127 becomes 128 to 255; a signed char would turn into a
  // huge sub-identifier.
  for (unsigned char c : text) key.push_back(c);
  key.insert(key.end(), after.begin(), after.end());
  return key;
}

}  // namespace fake

namespace {

// One index field of a row record, in instance order.
struct Field {
  size_t offset;
  size_t textSize;  // 0: a 32-bit integer; otherwise a text buffer of that size
};

Field num(size_t offset) { return {offset, 0}; }

// Like the monitoring interface's getters, the double takes its integer
// arguments as signed and raises one below 1 to 1, for either search type:
// a handler must not count on a getter to refuse an index no row can have.
fake::Key asGettersSeeIt(fake::Key key, const std::vector<Field>& fields) {
  // Walks the key and the fields in step, since a text field takes a varying number of key parts.
  // The key is a copy, so the caller's stays as asked.
  size_t k = 0;
  for (const Field& f : fields) {
    if (k >= key.size()) break;
    if (f.textSize == 0) {
      // The signed view makes 4294967295 count as -1, so it becomes 1 just as 0 does. Later parts
      // are left alone: {0, 5} becomes {1, 5}, not {1, 1}.
      if (static_cast<int32_t>(key[k]) < 1) key[k] = 1;
      k++;
    } else {
      // Steps over the length and that many characters, which are not raised.
      k += 1 + key[k];
    }
  }
  return key;
}

// Looks the key up, records the call, fills the row's index fields from the
// key found and lets the test fill the rest.
int serve(const char* getter, std::vector<UINT> args, const char* text, int searchType, const fake::Key& asked,
          void* row, size_t rowSize, std::vector<Field> fields) {
  // Recorded before any check or adjustment, so a test sees what the handler really passed. A null
  // text is recorded like an empty one.
  fake::calls.push_back({getter, args, text != nullptr ? text : "", searchType});
  if (row == nullptr || (searchType != SEARCH_EXACT && searchType != SEARCH_NEXT)) return 0;
  auto t = fake::tables.find(getter);
  if (t == fake::tables.end()) return 0;
  const auto& rows = t->second.rows;
  fake::Key key = asGettersSeeIt(asked, fields);
  // Finds the first row not below the key, so SEARCH_NEXT also returns a row equal to it. With
  // rows 1 and 3, asking next from 1 gives 1 and from 2 gives 3, while an exact search for 2 finds
  // nothing.
  auto it = std::lower_bound(rows.begin(), rows.end(), key);
  if (it == rows.end() || (searchType == SEARCH_EXACT && *it != key)) return 0;
  // The row is touched only once a match is certain. The zeros also end the text fields copied
  // below.
  memset(row, 0, rowSize);
  size_t k = 0;
  for (const Field& f : fields) {
    char* at = static_cast<char*>(row) + f.offset;
    if (f.textSize == 0) {
      int32_t v = static_cast<int32_t>((*it)[k++]);
      memcpy(at, &v, sizeof v);
    } else {
      UINT length = (*it)[k++];
      // Every character advances k, even those that don't fit, so the next field starts at its own
      // part. The last byte stays 0: a buffer of 4 keeps "abc" of "abcde".
      for (UINT c = 0; c < length; ++c, ++k)
        if (c + 1 < f.textSize) at[c] = static_cast<char>((*it)[k]);
    }
  }
  // Runs last, on a row whose index fields are already set, so a test's fill may also overwrite
  // them.
  if (t->second.fill) t->second.fill(row, *it);
  return 1;
}

// Negative values wrap to large unsigned parts here; asGettersSeeIt turns them back into signed
// ones.
fake::Key ints(std::initializer_list<int> values) {
  fake::Key key;
  for (int v : values) key.push_back(static_cast<UINT>(v));
  return key;
}

std::vector<UINT> args(std::initializer_list<int> values) { return ints(values); }

}  // namespace

// Takes t and row from the getter that uses it, so those parameter names are required. The
// getter's own name becomes the table name, and the trailing fields must follow the key's order.
#define QS_SERVE(getter, R, argList, key, ...) \
  serve(#getter, args(argList), nullptr, t, key, row, sizeof(R), {__VA_ARGS__})
// Carries a braced list through QS_SERVE as one argument; bare braces would be split at their
// commas.
#define QS_ARGS(...) {__VA_ARGS__}

extern "C" {

int QsGetApplRow(int a, int t, applRow* row) {
  return QS_SERVE(QsGetApplRow, applRow, QS_ARGS(a), ints({a}), num(offsetof(applRow, applIndex)));
}
int QsGetRdbmsSrvRow(int a, int t, rdbmsSrvRow* row) {
  return QS_SERVE(QsGetRdbmsSrvRow, rdbmsSrvRow, QS_ARGS(a), ints({a}), num(offsetof(rdbmsSrvRow, applIndex)));
}
int QsGetRdbmsSrvInfoRow(int a, int t, rdbmsSrvInfoRow* row) {
  return QS_SERVE(QsGetRdbmsSrvInfoRow, rdbmsSrvInfoRow, QS_ARGS(a), ints({a}),
                  num(offsetof(rdbmsSrvInfoRow, applIndex)));
}
int QsGetServerRow(int a, int t, qsServerRow* row) {
  return QS_SERVE(QsGetServerRow, qsServerRow, QS_ARGS(a), ints({a}), num(offsetof(qsServerRow, applIndex)));
}
int QsGetSnmpRow(int a, int type, int t, qsSnmpRow* row) {
  return QS_SERVE(QsGetSnmpRow, qsSnmpRow, QS_ARGS(a, type), ints({a, type}), num(offsetof(qsSnmpRow, applIndex)),
                  num(offsetof(qsSnmpRow, tableType)));
}
int QsGetSqlHostRow(int a, int n, int t, qsSqlHostRow* row) {
  return QS_SERVE(QsGetSqlHostRow, qsSqlHostRow, QS_ARGS(a, n), ints({a, n}),
                  num(offsetof(qsSqlHostRow, applIndex)), num(offsetof(qsSqlHostRow, number)));
}
int QsGetDbspaceRow(int a, int d, int t, qsDbspaceRow* row) {
  return QS_SERVE(QsGetDbspaceRow, qsDbspaceRow, QS_ARGS(a, d), ints({a, d}),
                  num(offsetof(qsDbspaceRow, applIndex)), num(offsetof(qsDbspaceRow, dbspaceNumber)));
}
int QsGetChunkRow(int a, int d, int c, int t, qsChunkRow* row) {
  return QS_SERVE(QsGetChunkRow, qsChunkRow, QS_ARGS(a, d, c), ints({a, d, c}), num(offsetof(qsChunkRow, applIndex)),
                  num(offsetof(qsChunkRow, dbspaceNumber)), num(offsetof(qsChunkRow, chunkNumber)));
}
int QsGetChunkMirrorInfoRow(int a, int d, int c, int t, qsChunkRow* row) {
  // Shares the row type of QsGetChunkRow but has its own table, so a test must add rows under this
  // name as well.
  return QS_SERVE(QsGetChunkMirrorInfoRow, qsChunkRow, QS_ARGS(a, d, c), ints({a, d, c}),
                  num(offsetof(qsChunkRow, applIndex)), num(offsetof(qsChunkRow, dbspaceNumber)),
                  num(offsetof(qsChunkRow, chunkNumber)));
}
int QsGetLogicalLogRow(int a, int n, int t, qsLogicalLogRow* row) {
  return QS_SERVE(QsGetLogicalLogRow, qsLogicalLogRow, QS_ARGS(a, n), ints({a, n}),
                  num(offsetof(qsLogicalLogRow, applIndex)), num(offsetof(qsLogicalLogRow, logNumber)));
}
int QsGetLogicalLogFillTime(int a, int n, int t, qsLogicalLogRow* row) {
  // Also a table of its own, apart from QsGetLogicalLogRow, though the row type and key are the
  // same.
  return QS_SERVE(QsGetLogicalLogFillTime, qsLogicalLogRow, QS_ARGS(a, n), ints({a, n}),
                  num(offsetof(qsLogicalLogRow, applIndex)), num(offsetof(qsLogicalLogRow, logNumber)));
}
int QsGetPhysicalLogRow(int a, int t, qsPhysicalLogRow* row) {
  return QS_SERVE(QsGetPhysicalLogRow, qsPhysicalLogRow, QS_ARGS(a), ints({a}),
                  num(offsetof(qsPhysicalLogRow, applIndex)));
}
int QsGetSessionRow(int a, int s, int t, qsSessionRow* row) {
  return QS_SERVE(QsGetSessionRow, qsSessionRow, QS_ARGS(a, s), ints({a, s}),
                  num(offsetof(qsSessionRow, applIndex)), num(offsetof(qsSessionRow, sessionId)));
}
int QsGetLockRow(int a, int s, int n, int t, qsLockRow* row) {
  return QS_SERVE(QsGetLockRow, qsLockRow, QS_ARGS(a, s, n), ints({a, s, n}), num(offsetof(qsLockRow, applIndex)),
                  num(offsetof(qsLockRow, sessionId)), num(offsetof(qsLockRow, lockNumber)));
}
int QsGetRdbmsDbRow(int r, int t, rdbmsDbRow* row) {
  return QS_SERVE(QsGetRdbmsDbRow, rdbmsDbRow, QS_ARGS(r), ints({r}), num(offsetof(rdbmsDbRow, rdbmsDbIndex)));
}
int QsGetRdbmsDbInfoRow(int r, int t, rdbmsDbInfoRow* row) {
  return QS_SERVE(QsGetRdbmsDbInfoRow, rdbmsDbInfoRow, QS_ARGS(r), ints({r}),
                  num(offsetof(rdbmsDbInfoRow, rdbmsDbIndex)));
}
// Keyed in instance order (rdbmsDbIndex, applIndex), called the other way round.
int QsGetRdbmsRelRow(int a, int r, int t, rdbmsRelRow* row) {
  // A call with a = 5 and r = 2 is recorded as 5, 2 but looked up as 2, 5.
  return QS_SERVE(QsGetRdbmsRelRow, rdbmsRelRow, QS_ARGS(a, r), ints({r, a}), num(offsetof(rdbmsRelRow, rdbmsDbIndex)),
                  num(offsetof(rdbmsRelRow, applIndex)));
}
int QsGetDatabaseRow(int a, int r, int t, qsDatabaseRow* row) {
  return QS_SERVE(QsGetDatabaseRow, qsDatabaseRow, QS_ARGS(a, r), ints({a, r}),
                  num(offsetof(qsDatabaseRow, applIndex)), num(offsetof(qsDatabaseRow, rdbmsDbIndex)));
}
int QsGetTableRow(int a, int r, int id, int t, qsTableRow* row) {
  return QS_SERVE(QsGetTableRow, qsTableRow, QS_ARGS(a, r, id), ints({a, r, id}), num(offsetof(qsTableRow, applIndex)),
                  num(offsetof(qsTableRow, rdbmsDbIndex)), num(offsetof(qsTableRow, tabid)));
}
int QsGetActiveTableRow(int a, int r, int id, int t, qsActiveTableRow* row) {
  return QS_SERVE(QsGetActiveTableRow, qsActiveTableRow, QS_ARGS(a, r, id), ints({a, r, id}),
                  num(offsetof(qsActiveTableRow, applIndex)), num(offsetof(qsActiveTableRow, rdbmsDbIndex)),
                  num(offsetof(qsActiveTableRow, tabid)));
}
int QsGetFragmentRow(int a, int r, int id, int k, int t, qsFragmentRow* row) {
  return QS_SERVE(QsGetFragmentRow, qsFragmentRow, QS_ARGS(a, r, id, k), ints({a, r, id, k}),
                  num(offsetof(qsFragmentRow, applIndex)), num(offsetof(qsFragmentRow, rdbmsDbIndex)),
                  num(offsetof(qsFragmentRow, tabid)), num(offsetof(qsFragmentRow, fragmentNumber)));
}
int QsGetBarRow(int a, int aid, int oid, int t, qsBarRow* row) {
  return QS_SERVE(QsGetBarRow, qsBarRow, QS_ARGS(a, aid, oid), ints({a, aid, oid}), num(offsetof(qsBarRow, applIndex)),
                  num(offsetof(qsBarRow, actionId)), num(offsetof(qsBarRow, objectId)));
}
int QsGetRdbmsSrvParamRow(int a, const char* name, int sub, int t, rdbmsSrvParamRow* row) {
  // A null name searches as an empty text, giving the key a, 0, sub.
  std::string text = name != nullptr ? name : "";
  // The recorded numbers are only a and sub, as the name is recorded separately; in the key the
  // name stands between them. The sizeof on the row's field is not evaluated, so a null row is not
  // read here.
  return serve("QsGetRdbmsSrvParamRow", args({a, sub}), name, t,
               fake::stringKey({static_cast<UINT>(a)}, text, {static_cast<UINT>(sub)}), row, sizeof(rdbmsSrvParamRow),
               {num(offsetof(rdbmsSrvParamRow, applIndex)),
                {offsetof(rdbmsSrvParamRow, rdbmsSrvParamName), sizeof row->rdbmsSrvParamName},
                num(offsetof(rdbmsSrvParamRow, rdbmsSrvParamSubIndex))});
}
int QsGetSrvLimitedResourceRow(int a, const char* name, int t, rdbmsSrvLimitedResourceRow* row) {
  std::string text = name != nullptr ? name : "";
  // The name ends this key, so no part follows its characters.
  return serve("QsGetSrvLimitedResourceRow", args({a}), name, t, fake::stringKey({static_cast<UINT>(a)}, text), row,
               sizeof(rdbmsSrvLimitedResourceRow),
               {num(offsetof(rdbmsSrvLimitedResourceRow, applIndex)),
                {offsetof(rdbmsSrvLimitedResourceRow, rdbmsSrvLimitedResourceName),
                 sizeof row->rdbmsSrvLimitedResourceName}});
}

}  // extern "C"
