/*
** The SNMP extension-agent types and the utility operations that the agent
** and its host share. One allocator serves both sides of the library
** boundary: memory the library hands to the host is released by the host
** with the same SnmpUtil* calls (both end in malloc/free).
*/
#ifndef QS_PLATFORM_SNMP_API_H
#define QS_PLATFORM_SNMP_API_H

#include "platform/base/wintypes.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t AsnInteger32;
typedef uint32_t AsnUnsigned32;
typedef uint32_t AsnCounter32;
typedef uint32_t AsnGauge32;
typedef uint32_t AsnTimeticks;

typedef struct {
  UINT idLength; /* number of sub-identifiers */
  UINT* ids;     /* idLength sub-identifiers, or null when idLength is 0 */
} AsnObjectIdentifier;

typedef struct {
  BYTE* stream;
  UINT length; /* bytes, never counting a terminating NUL */
  BOOL dynamic; /* the stream was allocated and belongs to the holder */
} AsnOctetString;

typedef struct {
  BYTE asnType;
  union {
    AsnInteger32 number;
    AsnUnsigned32 unsigned32;
    AsnCounter32 counter;
    AsnGauge32 gauge;
    AsnTimeticks ticks;
    AsnOctetString string;   /* OCTET STRING, SEQUENCE, IpAddress, Opaque */
    AsnObjectIdentifier object;
  } asnValue;
} AsnAny;

typedef AsnObjectIdentifier AsnObjectName;
typedef AsnAny AsnObjectSyntax;

typedef struct {
  AsnObjectIdentifier name;
  AsnAny value;
} RFC1157VarBind;

typedef struct {
  RFC1157VarBind* list;
  UINT len;
} RFC1157VarBindList;

/* Type tags. */
#define ASN_INTEGER 0x02
#define ASN_OCTETSTRING 0x04
#define ASN_NULL 0x05
#define ASN_OBJECTIDENTIFIER 0x06
#define ASN_SEQUENCE 0x30
#define ASN_IPADDRESS 0x40
#define ASN_COUNTER32 0x41
#define ASN_GAUGE32 0x42
#define ASN_TIMETICKS 0x43
#define ASN_OPAQUE 0x44

/* Access of a column (a MIB property; nothing is ever written). */
#define SNMP_ACCESS_READ_ONLY 0x20
#define SNMP_ACCESS_READ_WRITE 0x21

/* PDU tags. */
#define SNMP_PDU_GET 0xA0
#define SNMP_PDU_GETNEXT 0xA1
#define SNMP_PDU_RESPONSE 0xA2
#define SNMP_PDU_SET 0xA3
#define SNMP_PDU_V1TRAP 0xA4

/* SNMPv1 error statuses. */
#define SNMP_ERRORSTATUS_NOERROR 0
#define SNMP_ERRORSTATUS_TOOBIG 1
#define SNMP_ERRORSTATUS_NOSUCHNAME 2
#define SNMP_ERRORSTATUS_BADVALUE 3
#define SNMP_ERRORSTATUS_READONLY 4
#define SNMP_ERRORSTATUS_GENERR 5

/* Generic trap numbers. */
#define SNMP_GENERICTRAP_ENTERSPECIFIC 6

/* The four entry points an extension agent exports (implemented by the
** library; declared here so that the host and the tests agree on them). */
BOOL SnmpExtensionInit(DWORD timeZeroReference, HANDLE* trapEvent, AsnObjectIdentifier* firstView);
BOOL SnmpExtensionInitEx(AsnObjectIdentifier* nextView);
BOOL SnmpExtensionQuery(BYTE requestType, RFC1157VarBindList* bindings, AsnInteger32* errorStatus,
                        AsnInteger32* errorIndex);
BOOL SnmpExtensionTrap(AsnObjectIdentifier* enterprise, AsnInteger32* genericTrap,
                       AsnInteger32* specificTrap, AsnTimeticks* timeStamp, RFC1157VarBindList* bindings);

typedef BOOL (*PFNSNMPEXTENSIONINIT)(DWORD, HANDLE*, AsnObjectIdentifier*);
typedef BOOL (*PFNSNMPEXTENSIONINITEX)(AsnObjectIdentifier*);
typedef BOOL (*PFNSNMPEXTENSIONQUERY)(BYTE, RFC1157VarBindList*, AsnInteger32*, AsnInteger32*);
typedef BOOL (*PFNSNMPEXTENSIONTRAP)(AsnObjectIdentifier*, AsnInteger32*, AsnInteger32*, AsnTimeticks*,
                                     RFC1157VarBindList*);

/* Utility operations. Every routine that allocates returns non-zero on
** success and leaves the destination empty (length 0, null array) on failure. */
LPVOID SnmpUtilMemAlloc(UINT bytes);            /* zero-filled block, or null */
LPVOID SnmpUtilMemReAlloc(LPVOID block, UINT bytes);
void SnmpUtilMemFree(LPVOID block);              /* null is allowed */

INT SnmpUtilOidCpy(AsnObjectIdentifier* dst, const AsnObjectIdentifier* src);
INT SnmpUtilOidAppend(AsnObjectIdentifier* dst, const AsnObjectIdentifier* src);
/* Compares the first n sub-identifiers; when all compared are equal but one
** side ran out before n, the shorter sorts first. */
INT SnmpUtilOidNCmp(const AsnObjectIdentifier* a, const AsnObjectIdentifier* b, UINT n);
INT SnmpUtilOidCmp(const AsnObjectIdentifier* a, const AsnObjectIdentifier* b);
void SnmpUtilOidFree(AsnObjectIdentifier* oid); /* frees ids, not the struct */

INT SnmpUtilAsnAnyCpy(AsnAny* dst, const AsnAny* src);
void SnmpUtilAsnAnyFree(AsnAny* any);
INT SnmpUtilVarBindCpy(RFC1157VarBind* dst, const RFC1157VarBind* src);
void SnmpUtilVarBindFree(RFC1157VarBind* vb); /* frees contents, not the struct */
INT SnmpUtilVarBindListCpy(RFC1157VarBindList* dst, const RFC1157VarBindList* src);
void SnmpUtilVarBindListFree(RFC1157VarBindList* list); /* frees every binding and the array */

/* Dotted decimal text (a leading "." is allowed) to a newly allocated OID. */
BOOL SnmpMgrStrToOid(LPCSTR text, AsnObjectIdentifier* oid);

#ifdef __cplusplus
}
#endif

#endif
