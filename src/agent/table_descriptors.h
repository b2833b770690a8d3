/*
** Descriptors of the 25 served tables: everything in which one table's
** handler differs from another's. The generic handler (table_handlers.cpp)
** reads an instance by the index shape, asks the row getter through the
** descriptor's adapter, builds the answer's instance from the row's index
** fields and converts the requested column by its column descriptor.
*/
#ifndef QS_AGENT_TABLE_DESCRIPTORS_H
#define QS_AGENT_TABLE_DESCRIPTORS_H

#include "agent/table_handlers.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QS_MAX_INDEX_COMPONENTS 4

/* Kinds of index components. A string component is a length L followed by
** L sub-identifiers, one character each. */
#define QS_INDEX_INTEGER 0
#define QS_INDEX_STRING 1

/* Index values as the handler hands them to a getter: integer components
** by position; the (at most one) string component as NUL-terminated text. */
typedef struct QsIndexValues {
  UINT number[QS_MAX_INDEX_COMPONENTS];
  char text[QS_MAX_INDEX_TEXT + 1];
} QsIndexValues;

/* Calls a table's row getter with the index values in the getter's argument
** order; returns the getter's result (1: row filled). */
typedef int (*QsRowGetter)(const QsIndexValues* index, int searchType, void* row);

/* How a column's value is made from its row record field. */
#define QS_VALUE_NUMBER 0    /* a 32-bit number, copied */
#define QS_VALUE_TEXT 1      /* NUL-terminated text, an OCTET STRING without the NUL */
#define QS_VALUE_BYTES8 2    /* 8 DateAndTime octets */
#define QS_VALUE_BYTES11 3   /* 11 DateAndTime octets */
#define QS_VALUE_OID_TEXT 4  /* dotted text, an OBJECT IDENTIFIER */

typedef struct QsColumnDescriptor {
  WORD column;       /* column number (the MIB variable's column index + 1) */
  BYTE kind;         /* QS_VALUE_* */
  WORD offset;       /* of the field in the row record */
  const char* field; /* the field's name, which is the column's MIB name */
} QsColumnDescriptor;

/* A table's converted values of the last fetch; released by the next one.
** Only the number is kept here now: a string or OID is made for the answer
** and taken over by it, so those two stay empty. */
typedef struct QsColumnRecord {
  AsnOctetString* string;
  AsnObjectIdentifier* oid;
  UINT number;
} QsColumnRecord;

typedef struct QsTableDescriptor {
  const char* entryName; /* e.g. "applEntry" */

  /* Index shape, in instance order. */
  BYTE indexCount;
  BYTE indexKind[QS_MAX_INDEX_COMPONENTS];
  UINT startValue[QS_MAX_INDEX_COMPONENTS]; /* GET-NEXT without instance; a string starts empty */
  BYTE clampMask; /* bit i: component i is raised to at least 1 for GET-NEXT */

  /* Rows: no getter means the table never has rows. */
  QsRowGetter getter;
  void* row;           /* the table's static row record */
  WORD rowSize;
  WORD indexOffset[QS_MAX_INDEX_COMPONENTS]; /* the row's index fields, in instance order */
  WORD indexTextSize;  /* bytes of the row's string index field; 0 without one */

  /* A second getter for columns the first may leave empty: called when the
  ** flag field is not 1 and the column lies in [secondFirstColumn,
  ** secondLastColumn]. */
  QsRowGetter secondGetter;
  WORD secondFlagOffset;
  WORD secondFirstColumn;
  WORD secondLastColumn;

  const QsColumnDescriptor* columns;
  BYTE columnCount;
  QsColumnRecord* values;

  /* Log texts. */
  const char* enteringLine;
  const char* leavingLine;
  const char* exitLine;
  const char* noDataLine;
  const char* invalidLengthLine;
  const char* indexSizeLine; /* null for tables without a string index */
  const char* indexFailureLine[QS_MAX_INDEX_COMPONENTS]; /* by component, counted from 0 */
} QsTableDescriptor;

/* Descriptor numbers, in serving order. */
enum {
  QS_TD_APPL,
  QS_TD_ASSOC,
  QS_TD_RDBMS_DB,
  QS_TD_RDBMS_DB_INFO,
  QS_TD_RDBMS_DB_PARAM,
  QS_TD_RDBMS_DB_LIMITED_RESOURCE,
  QS_TD_RDBMS_SRV,
  QS_TD_RDBMS_SRV_INFO,
  QS_TD_RDBMS_SRV_PARAM,
  QS_TD_RDBMS_SRV_LIMITED_RESOURCE,
  QS_TD_RDBMS_REL,
  QS_TD_SERVER,
  QS_TD_DATABASE,
  QS_TD_TABLE,
  QS_TD_ACTIVE_TABLE,
  QS_TD_FRAGMENT,
  QS_TD_DBSPACE,
  QS_TD_CHUNK,
  QS_TD_LOGICAL_LOG,
  QS_TD_PHYSICAL_LOG,
  QS_TD_SESSION,
  QS_TD_LOCK,
  QS_TD_BAR,
  QS_TD_SQL_HOST,
  QS_TD_SNMP,
  QS_TD_COUNT
};

extern const QsTableDescriptor qsTableDescriptors[QS_TD_COUNT];

/* The generic handler behind every *_read_func. */
RFC1157VarBind* qsReadTableColumn(const QsTableDescriptor* table, const AsnObjectIdentifier* name,
                                  const MibVariable* variable, int action);

#ifdef __cplusplus
}
#endif

#endif
