/*
** The catalogues behind rdbmsSrvParamTable and rdbmsSrvLimitedResourceTable:
** which parameters and resources are served, in index order, and how each
** value is made from the parsed configuration (ServerConfig) and the
** server's memory.
**
** Index order is that of a length-prefixed text in an object identifier:
** by name length first, then by the bytes of the name. Both getters walk
** the catalogues in this order and rely on it.
*/
#ifndef QS_QSSNMPAPI_PARAM_CATALOG_H
#define QS_QSSNMPAPI_PARAM_CATALOG_H

#include <stddef.h>
#include <stdint.h>

#include "qssnmpapi/config_file.h"

/* How a parameter's value text is made. */
typedef enum QsParamRule {
  QS_PV_DECIMAL,        /* signed field (8, 16 or 32 bits) in decimal */
  QS_PV_DECIMAL_OR_NONE,/* as decimal, but -1 gives an empty text */
  QS_PV_UNSIGNED,       /* 32-bit field as an unsigned number */
  QS_PV_TEXT,           /* text field, cut to 255 characters */
  QS_PV_NETTYPE,        /* one row per as-written NETTYPE entry */
  QS_PV_ALIASES,        /* one row per DBSERVERALIASES name */
  QS_PV_DBSPACETEMP     /* one row per name of the DBSPACETEMP list */
} QsParamRule;

typedef struct QsSrvParam {
  const char* name;
  QsParamRule rule;
  size_t offset; /* of the field in ServerConfig */
  size_t size;   /* of the field */
  const char* comment;
} QsSrvParam;

extern const QsSrvParam srvParamCatalog[];
extern const size_t srvParamCatalogCount; /* 82 */

/* Where a limited-resource figure comes from. */
typedef enum QsFigureSource {
  QS_FIG_ZERO,
  QS_FIG_CONFIG,          /* a configuration field (offset) */
  QS_FIG_CONFIG_OR_ZERO,  /* a configuration field, 0 when it is -1 */
  QS_FIG_CONSTANT,        /* the value itself */
  QS_FIG_ROOT,            /* a 32-bit word of the root record (offset) */
  QS_FIG_DSS,             /* a word of the decision-support record; 0 without one */
  QS_FIG_DSS_KBYTES,      /* a byte count there, in Kbytes (signed, truncated) */
  QS_FIG_MEMORY_HEADER,   /* a word of the memory header (offset) */
  QS_FIG_CHUNKS_IN_USE,
  QS_FIG_DBSPACES_IN_USE,
  QS_FIG_MEMORY_IN_USE    /* Kbytes of the three segment sizes of the memory header */
} QsFigureSource;

typedef struct QsFigure {
  QsFigureSource source;
  int64_t value; /* offset, or the constant */
} QsFigure;

typedef struct QsLimitedResource {
  const char* name;
  const char* description;
  QsFigure limit, current, highwater, failures;
} QsLimitedResource;

extern const QsLimitedResource srvLimitedResourceCatalog[];
extern const size_t srvLimitedResourceCatalogCount; /* 10 */

#endif
