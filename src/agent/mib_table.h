/*
** The MIB variable table: one entry per served column, in ascending OID
** order. Columns are grouped by table, the tables follow each other in
** serving order (applTable first, qsSnmpTable last) and within a table the
** columns ascend, so a linear scan with SnmpUtilOidNCmp finds the column a
** name belongs to, or the first column after it. Read-only data; no lock.
*/
#ifndef QS_AGENT_MIB_TABLE_H
#define QS_AGENT_MIB_TABLE_H

#include "platform/snmp/snmp_api.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct MibVariable MibVariable;

/* A table handler: answers one column of its table. It reads the instance
** after the variable's column OID in name (never writes it), and returns a
** newly allocated binding holding the full answer name and typed value, or
** null when there is no such instance (GET, action 0xA0) or no further
** instance in this column (GET-NEXT, action 0xA1). The caller owns the
** result and releases it with SnmpUtilVarBindFree and SnmpUtilMemFree. */
typedef RFC1157VarBind* (*MibTableHandler)(const AsnObjectIdentifier* name, const MibVariable* variable,
                                           int action);

struct MibVariable {
  const char* name;           /* the column's MIB object name, e.g. "applName" */
  AsnObjectIdentifier oid;    /* the column OID, without instance */
  BYTE type;                  /* SNMP type tag of the column's values */
  BYTE access;                /* SNMP_ACCESS_READ_ONLY or SNMP_ACCESS_READ_WRITE */
  WORD columnIndex;           /* the column's last sub-identifier minus one */
  MibTableHandler handler;    /* the table's handler, the same for all its columns */
};

#define MIB_VARIABLE_COUNT 237

extern const MibVariable mibVariableTable[MIB_VARIABLE_COUNT];
extern const UINT mibVariableCount; /* MIB_VARIABLE_COUNT, for code that wants a value */

#ifdef __cplusplus
}
#endif

#endif
