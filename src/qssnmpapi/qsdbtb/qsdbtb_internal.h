// What the files of the SQL access layer share: the statement texts and
// the isolation step every open runs after its DATABASE.
#ifndef QS_QSSNMPAPI_QSDBTB_QSDBTB_INTERNAL_H
#define QS_QSSNMPAPI_QSDBTB_QSDBTB_INTERNAL_H

#include "qssnmpapi/qsdbtb/qsdbtb.h"

/* The catalog statements, sent exactly as written. */
extern const char esqlTextIsolation[];  /* S1 */
extern const char esqlTextDatabases[];  /* S2 */
extern const char esqlTextPartition[];  /* S3 */
extern const char esqlTextTables[];     /* S4 */
extern const char esqlTextFragments[];  /* S5 */
extern const char esqlTextActions[];    /* S6 */
extern const char esqlTextObject[];     /* S7 */
extern const char esqlTextInstance[];   /* S8 */

/* Runs S1 in the database just opened: a database without a transaction
** log (-256) is silent, any other failure is reported with tag; the caller
** goes on either way. */
void esqlSetIsolation(const char* tag);

/* Declares cursor for text in the current database and opens it, checking
** each step with its tag. When a step fails, what was made is undone: the
** cursor is freed (checked with freeTag when given) and the database closed
** (checked with closeTag when given). 1 when the cursor is open. */
int esqlDeclareAndOpen(const char* cursor, const char* text, const QsSqlHostVar* inputs, int inputCount,
                       const QsSqlHostVar* outputs, int outputCount, const char* declareTag, const char* openTag,
                       const char* freeTag, const char* closeTag);

/* Fetches the next row of cursor into its host variables, passing over a
** row whose values do not convert (reported once per appearance, with tag
** and the column, at LOG_MAJOR): one bad catalog row costs that row only.
** The SQLCODE of the fetch that ended: 0 a row, 100 the end, else a failure
** (left in the communication area for esqlCheckError). */
int esqlFetchReadable(const char* cursor, const char* tag);

#endif
