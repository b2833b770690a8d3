/*
** The generic table handler and the 25 named entries into it.
**
** A handler call: read the instance after the column OID by the table's
** index shape, fetch the row through the table's getter with the request
** type as search type, build the answer's instance from the row's own index
** fields (so a GET-NEXT answer names the row found) and convert the
** requested column.
**
** GET answers only the instance it names: it needs exactly the index
** length, and when the row's instance differs from the request's (a getter
** may raise an index below 1 to 1, or a character may not fit in a byte)
** there is no answer. An integer component of 2^31 or more names no row
** (index fields are signed 32-bit), so no getter is asked for it.
**
** GET-NEXT searches from the smallest index that a row could have and that
** lies after the request in OID order: integer components from 0 to
** 2^31 - 1, string lengths up to QS_MAX_INDEX_TEXT, characters from 1 to
** 255 (a name holds no NUL). A complete instance is raised by one in its
** last sub-identifier; a value past what a row can hold carries into the
** sub-identifier before it, as an odometer does, and a carry past the first
** component means the column has no further instance. A partial instance,
** or a string whose length runs past the end of the name, is completed with
** the lowest values (missing integers 0, missing characters 1), which keeps
** the row order of the getters. The clamps of the table then raise marked
** components to 1. With a getter that finds the first row at or after the
** index it is given, the answer is the first row after the request: never
** one before it, and never none while rows follow.
*/
#include "agent/table_handlers.h"

#include <string.h>

#include "agent/oid_binding.h"
#include "agent/table_descriptors.h"
#include "qssnmpapi/qstrace.h"
#include "qssnmpapi/rows.h"
#include "qssnmpapi/getter_call.h"

/* Where each index component sits in a GET instance, and the instance
** length the index needs (a string announces its own length). */
typedef struct QsInstanceLayout {
  UINT position[QS_MAX_INDEX_COMPONENTS]; /* offset in the instance */
  uint64_t fullLength;
} QsInstanceLayout;

/* Positions of the components in an instance of n sub-identifiers starting
** at name position base. A string whose length sub-identifier is missing
** counts as length 0; a position past the end is n. */
static void qsLayOutInstance(const QsTableDescriptor* table, const AsnObjectIdentifier* name, UINT base, UINT n,
                             QsInstanceLayout* layout) {
  uint64_t at = 0;
  for (int i = 0; i < table->indexCount; i++) {
    layout->position[i] = at < n ? (UINT)at : n;
    at += 1;
    if (table->indexKind[i] == QS_INDEX_STRING && at - 1 < n) at += GetSubId(name, base + (UINT)(at - 1));
  }
  layout->fullLength = at;
}

/* Reads every component of a complete GET instance, last first, without a
** carry. Returns the number of the component that could not be read (from
** 1), or 0. */
static int qsReadCompleteIndex(const QsTableDescriptor* table, const AsnObjectIdentifier* name, UINT base,
                               const QsInstanceLayout* layout, QsIndexValues* index) {
  int carry = 0;
  for (int i = table->indexCount - 1; i >= 0; i--) {
    UINT at = base + layout->position[i];
    if (table->indexKind[i] == QS_INDEX_STRING) {
      /* The characters straight from the name, as GetInstanceString reads
      ** them without a carry, but without a string made and released. */
      UINT length = GetSubId(name, at);
      UINT k = length < QS_MAX_INDEX_TEXT ? length : QS_MAX_INDEX_TEXT;
      for (UINT c = 0; c < k; c++) index->text[c] = (char)(BYTE)GetSubId(name, at + 1 + c);
      index->text[k] = '\0';
    } else if (GetInstanceInteger(name, at, &index->number[i], SNMP_PDU_GET, &carry) != 1) {
      return i + 1;
    }
  }
  return 0;
}

/* The search index of a GET-NEXT, as the sub-identifiers of an instance
** (the digits): an integer component is one digit, a string its length
** digit and one digit per character. */
#define QS_DIGIT_INTEGER 0
#define QS_DIGIT_LENGTH 1
#define QS_DIGIT_CHAR 2
#define QS_MAX_KEY_DIGITS (QS_MAX_INDEX_COMPONENTS + QS_MAX_INDEX_TEXT)

/* The largest integer a row's index field holds. */
#define QS_MAX_INDEX_INTEGER 0x7FFFFFFFu

typedef struct QsSearchKey {
  UINT digit[QS_MAX_KEY_DIGITS];
  BYTE kind[QS_MAX_KEY_DIGITS];
  int count;
} QsSearchKey;

static UINT qsDigitMin(BYTE kind) { return kind == QS_DIGIT_CHAR ? 1u : 0u; }

static UINT qsDigitMax(BYTE kind) {
  if (kind == QS_DIGIT_LENGTH) return QS_MAX_INDEX_TEXT;
  if (kind == QS_DIGIT_CHAR) return 0xFFu;
  return QS_MAX_INDEX_INTEGER;
}

#define QS_KEY_EQUAL (-1)   /* the key is the request's instance (or a prefix of it) */
#define QS_KEY_GREATER (-2) /* the key already lies after the request */

/* Lays out the key by the table's index shape. The first key->count digits
** are kept; the next ones are copied from the request's instance of n
** sub-identifiers at name position base while `reading`, and take their
** lowest value once the key has left the request. Returns QS_KEY_EQUAL,
** QS_KEY_GREATER, or the position of the first request digit above what a
** row can hold (the key then ends before it). */
static int qsLayOutKey(const QsTableDescriptor* table, const AsnObjectIdentifier* name, UINT base, UINT n,
                       QsSearchKey* key, int reading) {
  int kept = key->count;
  int j = 0;
  int state = reading ? QS_KEY_EQUAL : QS_KEY_GREATER;
  for (int i = 0; i < table->indexCount; i++) {
    UINT digits = 1;
    for (UINT k = 0; k < digits; k++, j++) {
      BYTE kind = table->indexKind[i] == QS_INDEX_INTEGER ? QS_DIGIT_INTEGER
                  : k == 0                                ? QS_DIGIT_LENGTH
                                                          : QS_DIGIT_CHAR;
      UINT value;
      if (j < kept) {
        value = key->digit[j];
      } else if (state == QS_KEY_EQUAL && (UINT)j < n) {
        value = name->ids[base + (UINT)j]; /* inside the name: j < n */
        if (value > qsDigitMax(kind)) {
          key->count = j;
          return j;
        }
        if (value < qsDigitMin(kind)) {
          value = qsDigitMin(kind);
          state = QS_KEY_GREATER;
        }
      } else {
        value = qsDigitMin(kind);
        state = QS_KEY_GREATER;
      }
      key->digit[j] = value;
      key->kind[j] = kind;
      if (kind == QS_DIGIT_LENGTH) digits += value;
    }
  }
  key->count = j;
  return state;
}

/* The smallest index a row can have that lies after the request's instance
** in OID order. 0 when there is none. */
static int qsNextSearchKey(const QsTableDescriptor* table, const AsnObjectIdentifier* name, UINT base, UINT n,
                           QsSearchKey* key) {
  key->count = 0;
  int state = qsLayOutKey(table, name, base, n, key, 1);
  if (state == QS_KEY_GREATER) return 1;
  /* Equal: the next value of the last digit. Past a row's range at digit p:
  ** the next value of the digit before it. Either way, carry. */
  int p = (state == QS_KEY_EQUAL ? key->count : state) - 1;
  while (p >= 0 && key->digit[p] >= qsDigitMax(key->kind[p])) p--;
  if (p < 0) return 0;
  key->digit[p]++;
  /* A whole instance raised in its last digit, other than a string's length
  ** (which makes room for more characters), keeps its shape: laying it out
  ** again would copy every digit back as it stands. */
  if (state == QS_KEY_EQUAL && p == key->count - 1 && key->kind[p] != QS_DIGIT_LENGTH) return 1;
  key->count = p + 1;
  qsLayOutKey(table, name, base, n, key, 0);
  return 1;
}

/* The key's digits as the index values a getter takes. */
static void qsKeyIndexValues(const QsTableDescriptor* table, const QsSearchKey* key, QsIndexValues* index) {
  int j = 0;
  for (int i = 0; i < table->indexCount; i++) {
    if (table->indexKind[i] == QS_INDEX_STRING) {
      UINT length = key->digit[j++];
      for (UINT k = 0; k < length; k++) index->text[k] = (char)key->digit[j++];
      index->text[length] = '\0';
    } else {
      index->number[i] = key->digit[j++];
    }
  }
}

/* 1 when every integer component could be a row's index field. */
static int qsIndexFitsRows(const QsTableDescriptor* table, const QsIndexValues* index) {
  for (int i = 0; i < table->indexCount; i++)
    if (table->indexKind[i] == QS_INDEX_INTEGER && index->number[i] > QS_MAX_INDEX_INTEGER) return 0;
  return 1;
}

/* The clamps of GET-NEXT: marked components below 1 are raised to 1. Rows
** with such a component have it at 1 or more, so once one is raised the
** components after it start again from their lowest values (then their own
** clamps): (a, 0, 5) searches from (a, 1, 1), not (a, 1, 5), which would
** pass over the row (a, 1, 1). */
static void qsClampIndex(const QsTableDescriptor* table, QsIndexValues* index) {
  int raised = 0;
  for (int i = 0; i < table->indexCount; i++) {
    if (raised) {
      index->number[i] = 0;
      if (table->indexKind[i] == QS_INDEX_STRING) index->text[0] = '\0';
    }
    /* Sub-identifiers are unsigned: only 0 lies below 1. */
    if ((table->clampMask & (1u << i)) && index->number[i] < 1) {
      index->number[i] = 1;
      raised = 1;
    }
  }
}

static void qsReleaseColumnValues(QsColumnRecord* values) {
  if (values->string != nullptr) {
    FreeOctetString(values->string);
    values->string = nullptr;
  }
  if (values->oid != nullptr) {
    SnmpUtilOidFree(values->oid);
    SnmpUtilMemFree(values->oid);
    values->oid = nullptr;
  }
  values->number = 0;
}

/* The fetch step: releases the previous call's values, asks the getter (and
** the second getter where the table has one and the column needs it). 1
** when the table's row record holds a row. Both getters are one getter
** call: together they have the three attempts of a call after faults. */
static int qsFetchTableRow(const QsTableDescriptor* table, UINT column, int searchType, const QsIndexValues* index) {
  if (table->values != nullptr) qsReleaseColumnValues(table->values);
  if (table->getter == nullptr) return 0;
  QsGetterCall call;
  if (table->getter(index, searchType, table->row) != 1) return 0;
  if (table->secondGetter != nullptr && column >= table->secondFirstColumn && column <= table->secondLastColumn) {
    int32_t flag;
    memcpy(&flag, (const BYTE*)table->row + table->secondFlagOffset, sizeof flag);
    if (flag != 1 && table->secondGetter(index, searchType, table->row) != 1) return 0;
  }
  return 1;
}

/* The answer's instance from the row's index fields. 0 when it would pass
** QS_MAX_INSTANCE_LENGTH. */
static int qsInstanceFromRow(const QsTableDescriptor* table, UINT* ids, UINT* count) {
  const BYTE* row = (const BYTE*)table->row;
  UINT n = 0;
  for (int i = 0; i < table->indexCount; i++) {
    const BYTE* field = row + table->indexOffset[i];
    if (table->indexKind[i] == QS_INDEX_STRING) {
      size_t length = strnlen((const char*)field, table->indexTextSize);
      if (n + 1 + length > QS_MAX_INSTANCE_LENGTH) return 0;
      ids[n++] = (UINT)length;
      for (size_t k = 0; k < length; k++) ids[n++] = field[k];
    } else {
      if (n + 1 > QS_MAX_INSTANCE_LENGTH) return 0;
      int32_t value;
      memcpy(&value, field, sizeof value);
      ids[n++] = (UINT)value;
    }
  }
  *count = n;
  return 1;
}

static const QsColumnDescriptor* qsFindColumn(const QsTableDescriptor* table, UINT column) {
  /* The columns are listed in ascending order and mostly without gaps:
  ** look where the column would stand in a gapless list first. */
  if (table->columnCount > 0) {
    UINT at = column - table->columns[0].column;
    if (column >= table->columns[0].column && at < table->columnCount && table->columns[at].column == column)
      return &table->columns[at];
  }
  for (int i = 0; i < table->columnCount; i++)
    if (table->columns[i].column == column) return &table->columns[i];
  return nullptr;
}

/* Converts the column and returns what MakeMSVarBindWithValue takes: a
** number borrowed from the table's column record, or a string or OID made
** for the answer, which the binding takes over as it is. The record keeps
** no copy of a string or OID: it would live only until the next call
** released it, and making it and a copy cost two values per binding. Null
** when the conversion fails. */
static void* qsColumnValue(const QsTableDescriptor* table, const QsColumnDescriptor* column) {
  const BYTE* field = (const BYTE*)table->row + column->offset;
  QsColumnRecord* values = table->values;
  switch (column->kind) {
    case QS_VALUE_NUMBER:
      memcpy(&values->number, field, sizeof values->number);
      return &values->number;
    case QS_VALUE_TEXT: {
      /* The field is a fixed buffer: never read past it even when unterminated. */
      size_t size = table->rowSize - column->offset;
      size_t length = strnlen((const char*)field, size);
      return MakeOctetStringFromBytes(field, (UINT)length);
    }
    case QS_VALUE_BYTES8:
    case QS_VALUE_BYTES11:
      return MakeOctetStringFromBytes(
          field, column->kind == QS_VALUE_BYTES8 ? QS_DATE_AND_TIME_SHORT : QS_DATE_AND_TIME_LONG);
    case QS_VALUE_OID_TEXT: {
      char text[QS_MAX_INDEX_TEXT + 1];
      size_t size = table->rowSize - column->offset;
      size_t length = strnlen((const char*)field, size < sizeof text ? size : sizeof text - 1);
      memcpy(text, field, length);
      text[length] = '\0';
      return MakeOidFromDot(text);
    }
    default:
      return nullptr;
  }
}

static RFC1157VarBind* qsFailTableRead(const QsTableDescriptor* table) {
  qsTraceLine(LOG_DEBUG, table->exitLine);
  return nullptr;
}

extern "C" RFC1157VarBind* qsReadTableColumn(const QsTableDescriptor* table, const AsnObjectIdentifier* name,
                                             const MibVariable* variable, int action) {
  qsTraceLine(LOG_DEBUG, table->enteringLine);

  UINT base = variable->oid.idLength;
  UINT n = name->idLength > base ? name->idLength - base : 0;
  UINT column = (UINT)variable->columnIndex + 1;

  QsInstanceLayout layout;
  qsLayOutInstance(table, name, base, n, &layout);

  if (action != SNMP_PDU_GETNEXT && layout.fullLength != n) {
    qsTraceLine(LOG_WARN, table->invalidLengthLine);
    return qsFailTableRead(table);
  }

  /* The text is read up to its terminator only: clearing its first byte
  ** does what clearing the whole buffer would. */
  QsIndexValues index;
  memset(index.number, 0, sizeof index.number);
  index.text[0] = '\0';
  if (action != SNMP_PDU_GETNEXT) {
    int failed = qsReadCompleteIndex(table, name, base, &layout, &index);
    if (failed != 0) {
      qsTraceLine(LOG_DEBUG, table->indexFailureLine[failed - 1]);
      return qsFailTableRead(table);
    }
    if (!qsIndexFitsRows(table, &index)) {
      qsTraceLine(LOG_DEBUG, table->noDataLine);
      return qsFailTableRead(table);
    }
  } else {
    if (n == 0) {
      for (int i = 0; i < table->indexCount; i++) index.number[i] = table->startValue[i];
    } else {
      QsSearchKey key;
      if (!qsNextSearchKey(table, name, base, n, &key)) {
        qsTraceLine(LOG_DEBUG, table->noDataLine);
        return qsFailTableRead(table);
      }
      qsKeyIndexValues(table, &key, &index);
    }
    qsClampIndex(table, &index);
  }

  if (!qsFetchTableRow(table, column, action, &index)) {
    qsTraceLine(LOG_DEBUG, table->noDataLine);
    return qsFailTableRead(table);
  }

  UINT ids[QS_MAX_INSTANCE_LENGTH];
  AsnObjectIdentifier instance = {0, ids};
  if (!qsInstanceFromRow(table, ids, &instance.idLength)) {
    if (table->indexSizeLine != nullptr) qsTraceLine(LOG_DEBUG, table->indexSizeLine);
    return qsFailTableRead(table);
  }
  /* A GET answers the instance it names or nothing, whatever row the
  ** getter settled on. */
  if (action != SNMP_PDU_GETNEXT &&
      (instance.idLength != n || memcmp(ids, name->ids + base, n * sizeof(UINT)) != 0)) {
    qsTraceLine(LOG_DEBUG, table->noDataLine);
    return qsFailTableRead(table);
  }

  const QsColumnDescriptor* columnDescriptor = qsFindColumn(table, column);
  if (columnDescriptor == nullptr) {
    qsTrace(LOG_WARN, "Incorrect Column Index %d with Query.\n", (int)variable->columnIndex);
    return qsFailTableRead(table);
  }
  void* value = qsColumnValue(table, columnDescriptor);
  if (value == nullptr) return qsFailTableRead(table);

  qsTraceLine(LOG_DEBUG, table->leavingLine);
  return MakeMSVarBindWithValue(variable, &instance, value);
}

#define QS_TABLE_HANDLER(entry, number)                                                                    \
  extern "C" RFC1157VarBind* entry##_read_func(const AsnObjectIdentifier* name, const MibVariable* variable, \
                                               int action) {                                              \
    return qsReadTableColumn(&qsTableDescriptors[number], name, variable, action);                         \
  }

QS_TABLE_HANDLER(applEntry, QS_TD_APPL)
QS_TABLE_HANDLER(assocEntry, QS_TD_ASSOC)
QS_TABLE_HANDLER(rdbmsDbEntry, QS_TD_RDBMS_DB)
QS_TABLE_HANDLER(rdbmsDbInfoEntry, QS_TD_RDBMS_DB_INFO)
QS_TABLE_HANDLER(rdbmsDbParamEntry, QS_TD_RDBMS_DB_PARAM)
QS_TABLE_HANDLER(rdbmsDbLimitedResourceEntry, QS_TD_RDBMS_DB_LIMITED_RESOURCE)
QS_TABLE_HANDLER(rdbmsSrvEntry, QS_TD_RDBMS_SRV)
QS_TABLE_HANDLER(rdbmsSrvInfoEntry, QS_TD_RDBMS_SRV_INFO)
QS_TABLE_HANDLER(rdbmsSrvParamEntry, QS_TD_RDBMS_SRV_PARAM)
QS_TABLE_HANDLER(rdbmsSrvLimitedResourceEntry, QS_TD_RDBMS_SRV_LIMITED_RESOURCE)
QS_TABLE_HANDLER(rdbmsRelEntry, QS_TD_RDBMS_REL)
QS_TABLE_HANDLER(qsServerEntry, QS_TD_SERVER)
QS_TABLE_HANDLER(qsDatabaseEntry, QS_TD_DATABASE)
QS_TABLE_HANDLER(qsTableEntry, QS_TD_TABLE)
QS_TABLE_HANDLER(qsActiveTableEntry, QS_TD_ACTIVE_TABLE)
QS_TABLE_HANDLER(qsFragmentEntry, QS_TD_FRAGMENT)
QS_TABLE_HANDLER(qsDbspaceEntry, QS_TD_DBSPACE)
QS_TABLE_HANDLER(qsChunkEntry, QS_TD_CHUNK)
QS_TABLE_HANDLER(qsLogicalLogEntry, QS_TD_LOGICAL_LOG)
QS_TABLE_HANDLER(qsPhysicalLogEntry, QS_TD_PHYSICAL_LOG)
QS_TABLE_HANDLER(qsSessionEntry, QS_TD_SESSION)
QS_TABLE_HANDLER(qsLockEntry, QS_TD_LOCK)
QS_TABLE_HANDLER(qsBarEntry, QS_TD_BAR)
QS_TABLE_HANDLER(qsSqlHostEntry, QS_TD_SQL_HOST)
QS_TABLE_HANDLER(qsSnmpEntry, QS_TD_SNMP)
