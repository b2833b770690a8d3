/*
** Reports of the catalog refreshes that would repeat at every refresh while
** their cause lasts (a catalog that cannot be read, a row that is passed
** over, a list cut at its limit): each is written once, when it appears, and
** again only after a refresh without it. A refresh of one kind opens and
** closes its round; a report belongs to the round open at the time. Callers
** hold both request mutexes, as every refresher does.
*/
#ifndef QS_QSSNMPAPI_CATALOG_REPORT_H
#define QS_QSSNMPAPI_CATALOG_REPORT_H

#ifdef __cplusplus
extern "C" {
#endif

/* The refreshes whose reports are kept apart. */
#define QS_REPORT_DATABASES 0 /* the databases with their tables and fragments */
#define QS_REPORT_BACKUPS 1   /* the backup history */
#define QS_REPORT_SQLHOSTS 2  /* the SQL hosts entries */

/* Opens the round of a refresh of kind; the round open before it resumes
** when this one ends. */
void qsCatalogReportsBegin(int kind);
/* Ends the round: what it did not report counts as gone. */
void qsCatalogReportsEnd(int kind);
/* 1 when the report named key is to be written now: the previous round of
** the open kind did not have it and this round has not had it yet. */
int qsCatalogReportIsNew(const char* key);

#ifdef __cplusplus
}
#endif

#endif
