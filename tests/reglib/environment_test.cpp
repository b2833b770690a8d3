// The environment functions: one value, the value list, "name=value" texts
// and the environment record with its locale tail.
#include <stdlib.h>
#include <string.h>

#include <string>

#include "registry/registry_test_env.h"
#include "reglib/reglib_test_util.h"
#include "reglib/vltrreg.h"

namespace {

class Environment : public RegistryTestEnv {};

int g_reallocCalls = 0;
size_t g_reallocSize = 0;
void* countingRealloc(void* p, size_t n) {
  ++g_reallocCalls;
  g_reallocSize = n;
  return realloc(p, n);
}
// Like a failed realloc, this leaves the old block allocated, so the caller still owns its record
// and must free it.
void* failingRealloc(void*, size_t) { return nullptr; }

// Zeroed memory means empty texts and locale offsets of 0, that is, no locales. It comes from
// calloc because the library may pass the block to a realloc function, and the test ends with
// free.
VltrEnvRecord* newRecord() { return static_cast<VltrEnvRecord*>(calloc(1, sizeof(VltrEnvRecord))); }

TEST_F(Environment, GetEnvSizesAndMissingValues) {
  ASSERT_EQ(qsTestPut(HKEY_LOCAL_MACHINE, QS_ENV_PATH, "VELTRANOSERVER", "srv01"), 0);
  // The odd start value shows that a query with a null buffer overwrites size: "srv01" needs 5
  // characters and a NUL, so 6.
  DWORD size = 99;
  EXPECT_EQ(VltrRegGetEnv(HKEY_LOCAL_MACHINE, "VELTRANOSERVER", nullptr, &size), 0);
  EXPECT_EQ(size, 6u);

  char buf[16] = "garbage";
  size = sizeof buf;
  EXPECT_EQ(VltrRegGetEnv(HKEY_LOCAL_MACHINE, "veltranoserver", buf, &size), 0);
  EXPECT_STREQ(buf, "srv01");

  // The size is both input and output, so it is set again before the next call. DBPATH was not
  // put, and a missing value below an existing key counts as success with an empty text.
  size = sizeof buf;
  EXPECT_EQ(VltrRegGetEnv(HKEY_LOCAL_MACHINE, "DBPATH", buf, &size), 0);
  EXPECT_STREQ(buf, "");

  // Four bytes cannot hold the 6 needed. The old "abc" has to be gone afterwards, so that a caller
  // ignoring the status sees no stale text.
  char small[4] = "abc";
  size = sizeof small;
  EXPECT_EQ(VltrRegGetEnv(HKEY_LOCAL_MACHINE, "VELTRANOSERVER", small, &size), ERROR_MORE_DATA);
  EXPECT_STREQ(small, "");

  EXPECT_EQ(VltrRegGetEnv(HKEY_LOCAL_MACHINE, nullptr, buf, &size), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(VltrRegGetEnv(HKEY_LOCAL_MACHINE, "X", buf, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(VltrRegGetEnv(HKEY_CURRENT_USER, "X", buf, &size), VLTRREG_NO_KEY);
}

TEST_F(Environment, GetEnvEnumListsEveryValue) {
  ASSERT_EQ(qsTestPut(HKEY_CURRENT_USER, QS_ENV_PATH, "DBDATE", "DMY4"), 0);
  ASSERT_EQ(qsTestPut(HKEY_CURRENT_USER, QS_ENV_PATH, "LANG", "en"), 0);
  const char want[] = "DBDATE=DMY4\0LANG=en\0";  // with the final NUL: 21 bytes
  char buf[64];
  DWORD size = 0;
  DWORD count = 0;
  // A real buffer with size 0 is too small, while a null buffer with size 0 is a plain size query
  // and succeeds. Both still report the full size and count.
  EXPECT_EQ(VltrRegGetEnvEnum(HKEY_CURRENT_USER, buf, &size, &count), ERROR_MORE_DATA);
  EXPECT_EQ(size, sizeof want);
  EXPECT_EQ(count, 2u);
  size = 0;
  EXPECT_EQ(VltrRegGetEnvEnum(HKEY_CURRENT_USER, nullptr, &size, &count), 0);
  EXPECT_EQ(size, sizeof want);
  size = sizeof want;
  EXPECT_EQ(VltrRegGetEnvEnum(HKEY_CURRENT_USER, buf, &size, &count), 0);
  EXPECT_EQ(memcmp(buf, want, sizeof want), 0);
  EXPECT_EQ(VltrRegGetEnvEnum(HKEY_CURRENT_USER, buf, nullptr, &count), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(VltrRegGetEnvEnum(HKEY_LOCAL_MACHINE, buf, &size, &count), VLTRREG_NO_KEY);
}

TEST_F(Environment, SetEnvWritesDeletesAndStopsAtAMalformedEntry) {
  ASSERT_EQ(qsTestPut(HKEY_LOCAL_MACHINE, QS_ENV_PATH, "DBTEMP", "/tmp"), 0);
  char entries[] = "DBPATH=/db\0DBTEMP=\0BROKEN\0LANG=fr\0";
  // Entries are handled in order and earlier work stays: DBPATH is written, the empty DBTEMP
  // deletes its value, BROKEN has no '=' and ends the call, so LANG is not reached.
  EXPECT_EQ(VltrRegSetEnv(HKEY_LOCAL_MACHINE, entries, 4), VLTRREG_MALFORMED);
  EXPECT_EQ(qsTestGet(HKEY_LOCAL_MACHINE, QS_ENV_PATH, "DBPATH"), "/db");
  EXPECT_EQ(qsTestGet(HKEY_LOCAL_MACHINE, QS_ENV_PATH, "DBTEMP"), "<none>");
  EXPECT_EQ(qsTestGet(HKEY_LOCAL_MACHINE, QS_ENV_PATH, "LANG"), "<none>");
  // The 19 bytes are the two entries handled before the stop, 11 for "DBPATH=/db" and 8 for
  // "DBTEMP=" with their NULs.
  EXPECT_EQ(memcmp(entries, "DBPATH=/db\0DBTEMP=\0", 19), 0);  // texts restored
  EXPECT_EQ(VltrRegSetEnv(HKEY_LOCAL_MACHINE, entries, 0), 0);
}

TEST_F(Environment, RecordRoundTripWithLocaleTail) {
  // Writing: the locale texts follow the fixed part of the caller's record.
  const char clientLocale[] = "en_us.8859-1";
  const char dbLocale[] = "de_de.utf8";
  size_t total = VLTR_ENV_RECORD_SIZE + sizeof clientLocale + sizeof dbLocale;
  VltrEnvRecord* rec = static_cast<VltrEnvRecord*>(calloc(1, total));
  strcpy(rec->veltranoServer, "srv01");
  strcpy(rec->dbPath, "/data");
  strcpy(rec->veltranoDir, "/opt/qestra");
  strcpy(rec->sqlHosts, "hostsfile");
  strcpy(rec->dbSs3, "ab");
  rec->dbAnsiWarn = 'Y';
  rec->delimIdent[0] = 'Y';
  // The locale fields hold byte offsets from the start of the record, not pointers, so they
  // survive a move of the block. Here the second text starts 13 bytes after the first.
  rec->clientLocale = VLTR_ENV_RECORD_SIZE;
  rec->dbLocale = VLTR_ENV_RECORD_SIZE + sizeof clientLocale;
  memcpy(reinterpret_cast<char*>(rec) + rec->clientLocale, clientLocale, sizeof clientLocale);
  memcpy(reinterpret_cast<char*>(rec) + rec->dbLocale, dbLocale, sizeof dbLocale);
  ASSERT_EQ(VltrRegEnv(HKEY_LOCAL_MACHINE, 2, &rec, nullptr), 0);
  free(rec);
  EXPECT_EQ(qsTestGet(HKEY_LOCAL_MACHINE, QS_ENV_PATH, "DBANSIWARN"), "y");
  EXPECT_EQ(qsTestGet(HKEY_LOCAL_MACHINE, QS_ENV_PATH, "DELIMIDENT"), "y");
  EXPECT_EQ(qsTestGet(HKEY_LOCAL_MACHINE, QS_ENV_PATH, "DBDATE"), "<none>");

  rec = newRecord();
  memset(rec->callerFields, 'x', sizeof rec->callerFields);
  g_reallocCalls = 0;
  // Both locale texts are covered by one reallocation, which adds 13 + 11 = 24 bytes to the grown
  // base.
  ASSERT_EQ(VltrRegEnv(HKEY_LOCAL_MACHINE, 1, &rec, countingRealloc), 0);
  EXPECT_EQ(g_reallocCalls, 1);
  EXPECT_EQ(g_reallocSize, VLTR_ENV_GROWN_BASE + sizeof clientLocale + sizeof dbLocale);
  EXPECT_STREQ(rec->veltranoServer, "srv01");
  EXPECT_STREQ(rec->dbPath, "/data");
  EXPECT_STREQ(rec->veltranoDir, "/opt/qestra");
  EXPECT_STREQ(rec->sqlHosts, "hostsfile");
  EXPECT_STREQ(rec->dbSs3, "ab");
  EXPECT_EQ(rec->dbAnsiWarn, 'y');
  EXPECT_STREQ(rec->delimIdent, "y");
  EXPECT_EQ(rec->clientLocale, VLTR_ENV_RECORD_SIZE);
  // A read places the second text one byte further on than the record written above, at 14 instead
  // of 13 past the first. Texts must be found through the stored offsets.
  EXPECT_EQ(rec->dbLocale, VLTR_ENV_RECORD_SIZE + 1 + sizeof clientLocale);
  EXPECT_STREQ(VltrEnvLocaleText(rec, rec->clientLocale), clientLocale);
  EXPECT_STREQ(VltrEnvLocaleText(rec, rec->dbLocale), dbLocale);
  const char* base = reinterpret_cast<const char*>(rec);
  // The record was filled with 'x' in callerFields, so these zeros come from the read, while the
  // byte at 1126 shows that the area is not cleared as a whole.
  for (size_t off : {1124, 1143, 1162, 1181, 1183, 1202, 1221}) EXPECT_EQ(base[off], 0) << off;
  EXPECT_EQ(base[1126], 'x');
  free(rec);
}

TEST_F(Environment, RecordWithoutLocalesAndItsErrors) {
  VltrEnvRecord* rec = newRecord();
  strcpy(rec->dbPath, "/data");
  ASSERT_EQ(VltrRegEnv(HKEY_CURRENT_USER, 2, &rec, nullptr), 0);
  EXPECT_EQ(qsTestGet(HKEY_CURRENT_USER, QS_ENV_PATH, "DBPATH"), "/data");
  // Writing an empty field removes the value stored by the previous write.
  rec->dbPath[0] = '\0';
  ASSERT_EQ(VltrRegEnv(HKEY_CURRENT_USER, 2, &rec, nullptr), 0);
  EXPECT_EQ(qsTestGet(HKEY_CURRENT_USER, QS_ENV_PATH, "DBPATH"), "<none>");

  g_reallocCalls = 0;
  VltrEnvRecord* before = rec;
  ASSERT_EQ(VltrRegEnv(HKEY_CURRENT_USER, 1, &rec, countingRealloc), 0);
  EXPECT_EQ(g_reallocCalls, 0);
  EXPECT_EQ(rec, before);
  EXPECT_EQ(rec->clientLocale, 0u);
  EXPECT_EQ(rec->dbLocale, 0u);

  // A single locale value is enough to make the next read ask for more memory, which
  // failingRealloc refuses.
  ASSERT_EQ(qsTestPut(HKEY_CURRENT_USER, QS_ENV_PATH, "DB_LOCALE", "C"), 0);
  ASSERT_EQ(qsTestPut(HKEY_CURRENT_USER, QS_ENV_PATH, "DBPATH", "/again"), 0);
  EXPECT_EQ(VltrRegEnv(HKEY_CURRENT_USER, 1, &rec, failingRealloc), VLTRREG_NO_MEMORY);
  EXPECT_EQ(rec, before);
  EXPECT_STREQ(rec->dbPath, "/again");  // fields before the locales were read

  // A valid address that holds a null record is refused just as a null address is.
  VltrEnvRecord* none = nullptr;
  const struct {
    int mode;
    VltrEnvRecord** rec;
    LONG want;
  } cases[] = {{3, &rec, ERROR_INVALID_PARAMETER}, {0, &rec, ERROR_INVALID_PARAMETER},
               {1, nullptr, ERROR_INVALID_PARAMETER}, {1, &none, ERROR_INVALID_PARAMETER}};
  for (const auto& c : cases) EXPECT_EQ(VltrRegEnv(HKEY_CURRENT_USER, c.mode, c.rec, countingRealloc), c.want);
  EXPECT_EQ(VltrRegEnv(HKEY_LOCAL_MACHINE, 1, &rec, countingRealloc), VLTRREG_NO_KEY);
  free(rec);
}

}  // namespace
