/*
** Storage rows: qsDbspaceTable, qsChunkTable (with its sparse mirror
** columns), qsLogicalLogTable (with its sparse fill-time column) and
** qsPhysicalLogTable, read from the server's shared memory. Every getter
** checks its arguments and finds the server, up or halted, first.
*/
#include "qssnmpapi/getter_args.h"
#include "qssnmpapi/qstrace.h"
#include "qssnmpapi/rows.h"

/* The first steps of every storage getter: the argument check (logging
** badParameters) and the lookup of the server, up or halted. 1 with *server
** set when the getter may go on to read the server's tables. */
static int qsBeginStorageRow(const void* row, int searchType, const char* badParameters, int applIndex,
                             int* server) {
  if (row == nullptr || !qsIsSearchType(searchType)) {
    qsTrace(LOG_MAJOR, "%s", badParameters);
    return 0;
  }
  return qsGetUpqApplIndex(applIndex, searchType, server) == 1;
}

extern "C" int QsGetDbspaceRow(int applIndex, int dbspaceNumber, int searchType, qsDbspaceRow* row) {
  qsTrace(LOG_DEBUG, "Enter QsGetDbspaceRow[%d, %d, 0x%x, 0x%x].\n", applIndex, dbspaceNumber, searchType,
          qsTraceAddress32(row));
  int server;
  if (qsBeginStorageRow(row, searchType, "Error QsGetDbspaceRow - Bad Parameters.\n", applIndex, &server)) {
    /* The server's rows come with the storage reader. */
  }
  qsTrace(LOG_DEBUG, "Leave QsGetDbspaceRow - No Row.\n");
  return 0;
}

extern "C" int QsGetChunkRow(int applIndex, int dbspaceNumber, int chunkNumber, int searchType, qsChunkRow* row) {
  qsTrace(LOG_DEBUG, "Enter QsGetChunkRow[%d, %d, %d, 0x%x, 0x%x].\n", applIndex, dbspaceNumber, chunkNumber,
          searchType, qsTraceAddress32(row));
  int server;
  if (qsBeginStorageRow(row, searchType, "Error QsGetChunkRow - Bad Parameters.\n", applIndex, &server)) {
    /* The server's rows come with the storage reader. */
  }
  qsTrace(LOG_DEBUG, "Leave QsGetChunkRow: No Row.\n");
  return 0;
}

extern "C" int QsGetChunkMirrorInfoRow(int applIndex, int dbspaceNumber, int chunkNumber, int searchType,
                                       qsChunkRow* row) {
  qsTrace(LOG_DEBUG, "Enter QsGetChunkMirrorInfoRow[%d, %d, %d, 0x%x, 0x%x].\n", applIndex, dbspaceNumber,
          chunkNumber, searchType, qsTraceAddress32(row));
  int server;
  if (qsBeginStorageRow(row, searchType, "Error QsGetChunkMirrorInfoRow: Bad Parameters.\n", applIndex, &server)) {
    /* The server's rows come with the storage reader. */
  }
  qsTrace(LOG_DEBUG, "Leave QsGetChunkMirrorInfoRow: No Row.\n");
  return 0;
}

extern "C" int QsGetLogicalLogRow(int applIndex, int logNumber, int searchType, qsLogicalLogRow* row) {
  qsTrace(LOG_DEBUG, "Enter QsGetLogicalLogRow[%d, %d, 0x%x, 0x%x].\n", applIndex, logNumber, searchType,
          qsTraceAddress32(row));
  int server;
  if (qsBeginStorageRow(row, searchType, "Error QsGetLogicalLogRow - Bad Parameters.", applIndex, &server)) {
    /* The server's rows come with the storage reader. */
  }
  qsTrace(LOG_DEBUG, "Leave QsGetLogicalLogRow - No Row.\n");
  return 0;
}

extern "C" int QsGetLogicalLogFillTime(int applIndex, int logNumber, int searchType, qsLogicalLogRow* row) {
  qsTrace(LOG_DEBUG, "Enter QsGetLogicalLogFillTime[%d, %d, 0x%x, 0x%x].\n", applIndex, logNumber, searchType,
          qsTraceAddress32(row));
  int server;
  if (qsBeginStorageRow(row, searchType, "Error QsGetLogicalLogFillTime - Bad Parameters.", applIndex, &server)) {
    /* The server's rows come with the storage reader. */
  }
  qsTrace(LOG_DEBUG, "Leave QsGetLogicalLogFillTime - No Row.\n");
  return 0;
}

extern "C" int QsGetPhysicalLogRow(int applIndex, int searchType, qsPhysicalLogRow* row) {
  qsTrace(LOG_DEBUG, "Enter QsGetPhysicalLogRow[%d, 0x%x, 0x%x].\n", applIndex, searchType, qsTraceAddress32(row));
  int server;
  if (qsBeginStorageRow(row, searchType, "Error QsGetPhysicalLogRow - Bad Parameters.", applIndex, &server)) {
    /* The server's rows come with the storage reader. */
  }
  qsTrace(LOG_DEBUG, "Leave QsGetPhysicalLogRow - No Row.\n");
  return 0;
}
