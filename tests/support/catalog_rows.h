// Reading a catalog database that qssim wrote, for tests that compare it with
// what the server's memory or the agent shows.
#ifndef QS_TESTS_SUPPORT_CATALOG_ROWS_H
#define QS_TESTS_SUPPORT_CATALOG_ROWS_H

#include <sqlite3.h>

#include <string>
#include <vector>

// The rows of a query on the SQLite file at path, opened read-only, each
// row's columns as text joined by '|' (a NULL as empty text); no rows when
// the file cannot be opened or the query fails.
inline std::vector<std::string> qsCatalogRows(const std::string& path, const std::string& sql) {
  std::vector<std::string> out;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
      while (sqlite3_step(st) == SQLITE_ROW) {
        std::string row;
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
          const unsigned char* t = sqlite3_column_text(st, i);
          row += (i ? "|" : "") + std::string(t ? reinterpret_cast<const char*>(t) : "");
        }
        out.push_back(row);
      }
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return out;
}

#endif
