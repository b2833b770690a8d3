/*
** The generic table handler and the 25 named entries into it.
**
** A handler call: read the instance after the column OID by the table's
** index shape (GET needs exactly the index length; GET-NEXT takes anything
** and raises the last component by one), fetch the row through the table's
** getter with the request type as search type, build the answer's instance
** from the row's own index fields (so a GET-NEXT answer names the row found)
** and convert the requested column.
**
** GET-NEXT with an instance shorter than the index, or with a string whose
** length runs past the end of the name, reads only what is there: missing
** integer components count as 0 and nothing is raised, so the search starts
** at the first row that extends the given prefix. Missing characters of a
** string count as 1, the lowest character a name can hold, which keeps the
** announced length and so the row order of the getters. An increment that
** wraps the last component past 4294967295 moves on to the component before
** it, so no answer ever names an instance before the request's.
*/
#include "agent/table_handlers.h"

#include <string.h>

#include "agent/oid_binding.h"
#include "agent/table_descriptors.h"
#include "qssnmpapi/qstrace.h"
#include "qssnmpapi/rows.h"

/* Where each index component sits in the instance, and how much of it is
** there. */
typedef struct QsInstanceLayout {
  UINT position[QS_MAX_INDEX_COMPONENTS]; /* offset in the instance */
  UINT length[QS_MAX_INDEX_COMPONENTS];   /* string: announced length L */
  uint64_t fullLength;                    /* instance length the index needs */
  BYTE complete;                          /* every component lies inside the instance */
} QsInstanceLayout;

/* Positions of the components in an instance of n sub-identifiers starting
** at name position base. A string whose length sub-identifier is missing
** counts as length 0; everything after a component that runs past the end
** is missing. */
static void qsLayOutInstance(const QsTableDescriptor* table, const AsnObjectIdentifier* name, UINT base, UINT n,
                             QsInstanceLayout* layout) {
  uint64_t at = 0;
  layout->complete = 1;
  for (int i = 0; i < table->indexCount; i++) {
    layout->position[i] = at < n ? (UINT)at : n;
    layout->length[i] = 0;
    if (table->indexKind[i] == QS_INDEX_STRING) {
      if (at < n) layout->length[i] = GetSubId(name, base + (UINT)at);
      at += 1 + (uint64_t)layout->length[i];
    } else {
      at += 1;
    }
  }
  layout->fullLength = at;
  layout->complete = at <= n;
}

/* Copies a string index into NUL-terminated text, cut at QS_MAX_INDEX_TEXT. */
static void qsIndexText(const BYTE* bytes, UINT length, char* text) {
  UINT k = length < QS_MAX_INDEX_TEXT ? length : QS_MAX_INDEX_TEXT;
  memcpy(text, bytes, k);
  text[k] = '\0';
}

/* Reads every component of a complete instance, last first, with one carry.
** Returns the number of the component that could not be read (from 1), or 0. */
static int qsReadCompleteIndex(const QsTableDescriptor* table, const AsnObjectIdentifier* name, UINT base,
                               const QsInstanceLayout* layout, int action, QsIndexValues* index) {
  int carry = action == SNMP_PDU_GETNEXT ? 1 : 0;
  for (int i = table->indexCount - 1; i >= 0; i--) {
    UINT at = base + layout->position[i];
    if (table->indexKind[i] == QS_INDEX_STRING) {
      AsnOctetString* string = nullptr;
      if (GetInstanceString(name, at, &string, action, &carry) != 1 || string == nullptr) return i + 1;
      qsIndexText(string->stream, string->length, index->text);
      FreeOctetString(string);
    } else if (GetInstanceInteger(name, at, &index->number[i], action, &carry) != 1) {
      return i + 1;
    }
  }
  return 0;
}

/* A GET-NEXT increment that wrapped the last component to 0 moves on to the
** next value of the component before it, as an odometer does, so that the
** search never starts before the requested instance. 0 when there is no
** further instance: the wrap runs past the first component, or into a
** string, whose successor is not a matter of one character. */
static int qsCarryWrappedIndex(const QsTableDescriptor* table, const AsnObjectIdentifier* name, UINT base,
                               const QsInstanceLayout* layout, QsIndexValues* index) {
  int last = table->indexCount - 1;
  if (table->indexKind[last] != QS_INDEX_INTEGER || index->number[last] != 0 ||
      GetSubId(name, base + layout->position[last]) != 0xFFFFFFFFu)
    return 1;
  for (int j = last - 1; j >= 0; j--) {
    if (table->indexKind[j] != QS_INDEX_INTEGER) return 0;
    if (++index->number[j] != 0) return 1;
  }
  return 0;
}

/* Reads what there is of a partial GET-NEXT instance, without the carry. */
static void qsReadPartialIndex(const QsTableDescriptor* table, const AsnObjectIdentifier* name, UINT base, UINT n,
                               const QsInstanceLayout* layout, QsIndexValues* index) {
  for (int i = 0; i < table->indexCount; i++) {
    UINT at = layout->position[i];
    if (table->indexKind[i] == QS_INDEX_STRING) {
      UINT length = layout->length[i] < QS_MAX_INDEX_TEXT ? layout->length[i] : QS_MAX_INDEX_TEXT;
      for (UINT k = 0; k < length; k++) {
        uint64_t c = (uint64_t)at + 1 + k;
        index->text[k] = c < n ? (char)(GetSubId(name, base + (UINT)c) & 0xFF) : '\x01';
      }
      index->text[length] = '\0';
    } else {
      index->number[i] = at < n ? GetSubId(name, base + at) : 0;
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
** when the table's row record holds a row. */
static int qsFetchTableRow(const QsTableDescriptor* table, UINT column, int searchType, const QsIndexValues* index) {
  if (table->values != nullptr) qsReleaseColumnValues(table->values);
  if (table->getter == nullptr) return 0;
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
  for (int i = 0; i < table->columnCount; i++)
    if (table->columns[i].column == column) return &table->columns[i];
  return nullptr;
}

/* Converts the column into the table's column record and returns what
** MakeMSVarBindWithValue takes: a borrowed number, or a handed-over copy of
** the string or OID. Null when the conversion fails. */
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
      if (length < size) {
        values->string = MakeOctetStringFromText((const char*)field);
      } else {
        values->string = MakeOctetStringFromBytes(field, (UINT)length);
      }
      return values->string != nullptr ? DupOctetString(values->string) : nullptr;
    }
    case QS_VALUE_BYTES8:
    case QS_VALUE_BYTES11:
      values->string = MakeOctetStringFromBytes(
          field, column->kind == QS_VALUE_BYTES8 ? QS_DATE_AND_TIME_SHORT : QS_DATE_AND_TIME_LONG);
      return values->string != nullptr ? DupOctetString(values->string) : nullptr;
    case QS_VALUE_OID_TEXT: {
      char text[QS_MAX_INDEX_TEXT + 1];
      size_t size = table->rowSize - column->offset;
      size_t length = strnlen((const char*)field, size < sizeof text ? size : sizeof text - 1);
      memcpy(text, field, length);
      text[length] = '\0';
      values->oid = MakeOidFromDot(text);
      return values->oid != nullptr ? DupOid(values->oid) : nullptr;
    }
    default:
      return nullptr;
  }
}

static RFC1157VarBind* qsFailTableRead(const QsTableDescriptor* table) {
  qsTrace(LOG_DEBUG, "%s", table->exitLine);
  return nullptr;
}

extern "C" RFC1157VarBind* qsReadTableColumn(const QsTableDescriptor* table, const AsnObjectIdentifier* name,
                                             const MibVariable* variable, int action) {
  qsTrace(LOG_DEBUG, "%s", table->enteringLine);

  UINT base = variable->oid.idLength;
  UINT n = name->idLength > base ? name->idLength - base : 0;
  UINT column = (UINT)variable->columnIndex + 1;

  QsInstanceLayout layout;
  qsLayOutInstance(table, name, base, n, &layout);

  if (action != SNMP_PDU_GETNEXT && layout.fullLength != n) {
    qsTrace(LOG_WARN, "%s", table->invalidLengthLine);
    return qsFailTableRead(table);
  }

  QsIndexValues index;
  memset(&index, 0, sizeof index);
  if (n == 0) {
    for (int i = 0; i < table->indexCount; i++) index.number[i] = table->startValue[i];
  } else if (layout.complete) {
    int failed = qsReadCompleteIndex(table, name, base, &layout, action, &index);
    if (failed != 0) {
      qsTrace(LOG_DEBUG, "%s", table->indexFailureLine[failed - 1]);
      return qsFailTableRead(table);
    }
    if (action == SNMP_PDU_GETNEXT && !qsCarryWrappedIndex(table, name, base, &layout, &index)) {
      qsTrace(LOG_DEBUG, "%s", table->noDataLine);
      return qsFailTableRead(table);
    }
  } else {
    qsReadPartialIndex(table, name, base, n, &layout, &index);
  }
  /* Sub-identifiers are unsigned: only 0 lies below 1. */
  if (action == SNMP_PDU_GETNEXT) {
    for (int i = 0; i < table->indexCount; i++)
      if ((table->clampMask & (1u << i)) && index.number[i] < 1) index.number[i] = 1;
  }

  if (!qsFetchTableRow(table, column, action, &index)) {
    qsTrace(LOG_DEBUG, "%s", table->noDataLine);
    return qsFailTableRead(table);
  }

  UINT ids[QS_MAX_INSTANCE_LENGTH];
  AsnObjectIdentifier instance = {0, ids};
  if (!qsInstanceFromRow(table, ids, &instance.idLength)) {
    if (table->indexSizeLine != nullptr) qsTrace(LOG_DEBUG, "%s", table->indexSizeLine);
    return qsFailTableRead(table);
  }

  const QsColumnDescriptor* columnDescriptor = qsFindColumn(table, column);
  if (columnDescriptor == nullptr) {
    qsTrace(LOG_WARN, "Incorrect Column Index %d with Query.\n", (int)variable->columnIndex);
    return qsFailTableRead(table);
  }
  void* value = qsColumnValue(table, columnDescriptor);
  if (value == nullptr) return qsFailTableRead(table);

  qsTrace(LOG_DEBUG, "%s", table->leavingLine);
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
