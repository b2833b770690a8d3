/*
** qsbenchclient: the client side of the end-to-end benchmarks, on raw UDP.
**
** One process asks an agent on a loopback port and times the answers from
** its own clock, so no tool start-up and no MIB loading is counted. It
** speaks SNMPv2c, builds its requests with fixed-width request ids (four
** octets, so a recorded answer can take another request's id in place) and
** decodes only what it needs: the error status, each binding's name and its
** value's tag.
**
**   walk     walk prefixes with GETBULK (--bulk N) or GET-NEXT (--bulk 0)
**   clients  the same walk by --clients N clients at once, one socket each
**   get      --requests K GETs of the names given, latency percentiles
**   dump     walk and print every binding as "OID TYPE VALUE"
**   record   walk and add every request and its answer to a file (get
**            --out adds its first one)
**   floor    a bare responder: answers each request with the recorded
**            answer to the same request (the transport's floor)
**
** Results are "key=value" words on one line per run. Exit codes: 0 done,
** 1 the agent failed or answered wrongly, 2 bad usage.
*/
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

/* Bounds every Oid array here, and through it the scratch buffer in putOid; parseOid and decodeOid
   refuse a longer name rather than cut it short. */
#define MAX_ARCS 128
#define MAX_PREFIXES 16
#define MAX_GET_NAMES 64
/* More than a UDP datagram over IPv4 can carry, so recv into a buffer of this size does not
   truncate an answer. */
#define DATAGRAM 65536
#define PDU_GET 0xA0
#define PDU_GETNEXT 0xA1
#define PDU_RESPONSE 0xA2
#define PDU_GETBULK 0xA5

typedef struct {
  uint32_t arc[MAX_ARCS];
  int n;
} Oid;

/* Filled once by main and read-only afterwards. Walking commands use prefix, get uses names; main
   makes sure the list a command needs is not empty. */
typedef struct {
  int port;
  int bulk;
  int clients;
  int requests;
  int repeat;
  const char* community;
  const char* out;
  const char* answers;
  Oid prefix[MAX_PREFIXES];
  int prefixes;
  Oid names[MAX_GET_NAMES];
  int nameCount;
} Options;

/* The handler does nothing but set this flag; the waiting loops look at it and end the process
   from normal code. */
static volatile sig_atomic_t stopSignal = 0;
static void onStop(int sig) { stopSignal = sig; }

/* Monotonic, so a change of the wall clock during a run cannot distort a latency or a resend
   deadline. */
static double now(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

/* Does not return. Callers rely on that and carry on without an error path, leaving open sockets
   and memory to process exit. */
static void fail(const char* what) {
  fprintf(stderr, "qsbenchclient: %s\n", what);
  exit(1);
}

/* Takes names with or without the leading dot: ".1.3.6" and "1.3.6" both give arcs 1, 3, 6. At
   least two arcs are required because BER packs the first two into one number. */
static int parseOid(const char* text, Oid* oid) {
  oid->n = 0;
  const char* p = text;
  if (*p == '.') p++;
  while (*p != '\0') {
    char* end = NULL;
    unsigned long v = strtoul(p, &end, 10);
    /* end == p catches an empty arc, as in "1..3", and text that is no number. The range test
       matters because unsigned long may be wider than an arc. */
    if (end == p || v > 0xFFFFFFFFul || (*end != '.' && *end != '\0') || oid->n >= MAX_ARCS) return 0;
    oid->arc[oid->n++] = (uint32_t)v;
    p = *end == '.' ? end + 1 : end;
  }
  return oid->n >= 2;
}

static void printOid(FILE* f, const Oid* oid) {
  for (int i = 0; i < oid->n; i++) fprintf(f, ".%u", oid->arc[i]);
}

/* Lexicographic order by arc, the order in which an agent walks its names. When one name begins
   the other, the shorter comes first: 1.3.6 sorts before 1.3.6.1. */
static int compareOid(const Oid* a, const Oid* b) {
  int n = a->n < b->n ? a->n : b->n;
  for (int i = 0; i < n; i++)
    if (a->arc[i] != b->arc[i]) return a->arc[i] < b->arc[i] ? -1 : 1;
  return a->n == b->n ? 0 : (a->n < b->n ? -1 : 1);
}

/* A name equal to the prefix counts as inside it. */
static int inPrefix(const Oid* name, const Oid* prefix) {
  if (name->n < prefix->n) return 0;
  for (int i = 0; i < prefix->n; i++)
    if (name->arc[i] != prefix->arc[i]) return 0;
  return 1;
}

/* ---- encoding ---------------------------------------------------------- */

typedef struct {
  uint8_t b[DATAGRAM];
  size_t n;
} Buffer;

/* The bounds test keeps n within the array, whatever the callers append. */
static void put(Buffer* out, uint8_t byte) {
  if (out->n < sizeof out->b) out->b[out->n++] = byte;
}

/* Opens a constructed value with a three-octet length filled in by close. */
static size_t openSeq(Buffer* out, uint8_t tag) {
  put(out, tag);
  /* 0x82 announces a long-form length of two octets. Reserving them up front means the contents
     never have to be moved once their size is known. The offset returned is that of the first
     content octet. */
  put(out, 0x82);
  put(out, 0);
  put(out, 0);
  return out->n;
}

/* Takes the offset openSeq returned and must run after the last content octet is in. 300 octets of
   contents store 0x01 0x2C just before start. Closing adds no octets, so enclosing values can be
   closed right after it. */
static void closeSeq(Buffer* out, size_t start) {
  size_t len = out->n - start;
  out->b[start - 2] = (uint8_t)(len >> 8);
  out->b[start - 1] = (uint8_t)len;
}

/* The loop stops only when the rest is pure sign and the last octet already shows that sign. 128
   first yields 0x80, which would read as negative, so a 0x00 follows and the result is 02 02 00
   80; -1 needs the single octet 0xFF. */
static void putInt(Buffer* out, long v) {
  uint8_t tmp[sizeof(long) + 1];
  int n = 0;
  long x = v;
  /* Minimal two's complement, least significant octet first. */
  do {
    tmp[n++] = (uint8_t)(x & 0xFF);
    /* Relies on the right shift of a negative long keeping its sign; otherwise x would never reach
       -1 and the loop's end test would fail for negative values. */
    x >>= 8;
  } while (!((x == 0 && !(tmp[n - 1] & 0x80)) || (x == -1 && (tmp[n - 1] & 0x80))));
  put(out, 0x02);
  put(out, (uint8_t)n);
  while (n > 0) put(out, tmp[--n]);
}

/* Request ids always take four octets (top bit clear). */
static void putRequestId(Buffer* out, uint32_t id) {
  /* Keeps 28 bits and sets bit 28, so the first octet is 0x10 to 0x1F: never negative and never a
     redundant leading zero. Id 5 goes out as 10 00 00 05. exchange and walkClients apply the same
     formula before comparing, so all three places must change together. */
  id = 0x10000000u | (id & 0x0FFFFFFFu);
  put(out, 0x02);
  put(out, 4);
  for (int s = 24; s >= 0; s -= 8) put(out, (uint8_t)(id >> s));
}

/* Each arc becomes base-128 groups, most significant first, with the top bit set on all but the
   last. Arc 311 is 2 * 128 + 55 and is written 82 37. A 32-bit arc needs at most five groups,
   hence the sizes of tmp and rev. */
static void putOid(Buffer* out, const Oid* oid) {
  uint8_t tmp[MAX_ARCS * 5];
  size_t n = 0;
  for (int i = 0; i < oid->n; i++) {
    /* The first two arcs share one number, so 1.3 becomes 43 (0x2B); the second is then skipped
       below. */
    uint32_t v = i == 0 ? oid->arc[0] * 40 + (oid->n > 1 ? oid->arc[1] : 0) : oid->arc[i];
    if (i == 1) continue;
    uint8_t rev[5];
    int k = 0;
    do {
      rev[k++] = (uint8_t)(v & 0x7F);
      v >>= 7;
    } while (v != 0);
    while (k > 0) {
      k--;
      tmp[n++] = (uint8_t)(rev[k] | (k > 0 ? 0x80 : 0));
    }
  }
  put(out, 0x06);
  put(out, (uint8_t)n);
  for (size_t i = 0; i < n; i++) put(out, tmp[i]);
}

/* Resets the buffer, then writes message, community, PDU and binding list nested in that order.
   The lengths are filled in from the inside out at the end. */
static void buildRequest(Buffer* out, const char* community, uint8_t pdu, uint32_t id, int repetitions,
                         const Oid* names, int count) {
  out->n = 0;
  size_t msg = openSeq(out, 0x30);
  putInt(out, 1); /* SNMPv2c */
  size_t c = strlen(community);
  put(out, 0x04);
  /* A single length octet is enough because main limits the community to 100 characters, below the
     128 where the long form starts. */
  put(out, (uint8_t)c);
  for (size_t i = 0; i < c; i++) put(out, (uint8_t)community[i]);
  size_t p = openSeq(out, pdu);
  putRequestId(out, id);
  /* These two integers change meaning with the PDU: for GETBULK they are non-repeaters (none) and
     max-repetitions, for the others error status and error index, which are zero in a request. */
  putInt(out, 0);
  putInt(out, pdu == PDU_GETBULK ? repetitions : 0);
  size_t list = openSeq(out, 0x30);
  for (int i = 0; i < count; i++) {
    size_t vb = openSeq(out, 0x30);
    putOid(out, &names[i]);
    /* A request carries no values, so each name is paired with an empty NULL. */
    put(out, 0x05);
    put(out, 0x00);
    closeSeq(out, vb);
  }
  closeSeq(out, list);
  closeSeq(out, p);
  closeSeq(out, msg);
}

/* ---- decoding ---------------------------------------------------------- */

typedef struct {
  const uint8_t* p;
  const uint8_t* end;
} Reader;

/* The next TLV: its tag, contents and length. 0 when malformed. */
static int readTlv(Reader* r, uint8_t* tag, const uint8_t** value, size_t* len) {
  if (r->end - r->p < 2) return 0;
  *tag = *r->p++;
  size_t l = *r->p++;
  /* With the top bit set, the low seven bits count the length octets that follow: 82 01 2C gives k
     = 2 and a length of 300. A count of zero is BER's indefinite form, which is refused here. */
  if (l & 0x80) {
    int k = (int)(l & 0x7F);
    if (k == 0 || k > 4 || r->end - r->p < k) return 0;
    l = 0;
    while (k-- > 0) l = (l << 8) | *r->p++;
  }
  /* Checked before the value is handed out, so the contents returned lie wholly inside the
     reader's range and callers can build a nested Reader from them. */
  if ((size_t)(r->end - r->p) < l) return 0;
  *value = r->p;
  *len = l;
  r->p += l;
  return 1;
}

/* Starting from -1 when the sign bit is set extends the sign through the upper octets: FF 7F
   becomes -129. The shift is done on an unsigned copy since shifting a negative value left is
   undefined. Empty contents give 0. */
static long decodeInt(const uint8_t* v, size_t len) {
  long x = len > 0 && (v[0] & 0x80) ? -1 : 0;
  for (size_t i = 0; i < len; i++) x = (long)(((unsigned long)x << 8) | v[i]);
  return x;
}

/* For counters and ids, which may carry a leading zero octet to stay positive: 00 80 gives 128.
   Beyond eight octets the earliest are shifted out, so a Counter64 of nine octets with a leading
   zero still comes out right. */
static unsigned long long decodeUnsigned(const uint8_t* v, size_t len) {
  unsigned long long x = 0;
  for (size_t i = 0; i < len; i++) x = (x << 8) | v[i];
  return x;
}

static int decodeOid(const uint8_t* v, size_t len, Oid* oid) {
  oid->n = 0;
  uint32_t cur = 0;
  for (size_t i = 0; i < len; i++) {
    cur = (cur << 7) | (v[i] & 0x7F);
    if (v[i] & 0x80) continue;
    if (oid->n == 0) {
      /* Undoes the packing of the first two arcs. Below 80 the root is 0 or 1, so 43 gives 1.3;
         from 80 on the root is 2 and the second arc may exceed 39, so 1079 gives 2.999. */
      uint32_t first = cur < 80 ? cur / 40 : 2;
      oid->arc[oid->n++] = first;
      oid->arc[oid->n++] = cur - first * 40;
    } else {
      if (oid->n >= MAX_ARCS) return 0;
      oid->arc[oid->n++] = cur;
    }
    cur = 0;
  }
  return oid->n >= 2;
}

/* The name is decoded into the struct, but value points into the received datagram. A binding is
   therefore only good until the next recv into that buffer. */
typedef struct {
  Oid name;
  uint8_t tag;
  const uint8_t* value;
  size_t len;
} Binding;

/* The caller sets b and capacity before decoding. count can end up larger than capacity, so loops
   over b must be bounded by both. */
typedef struct {
  uint32_t id;
  long errorStatus;
  int count;
  Binding* b; /* caller's array */
  int capacity;
} Response;

/* Steps over the message header, the version and the community to the
** PDU: its tag and contents. 0 when malformed. */
static int readPdu(const uint8_t* data, size_t size, uint8_t* pduTag, Reader* pdu) {
  Reader top = {data, data + size}, msg;
  uint8_t tag;
  const uint8_t* v;
  size_t len;
  /* The same three steps serve requests and responses; the PDU's tag is handed back unchecked for
     the caller to judge. */
  if (!readTlv(&top, &tag, &v, &len) || tag != 0x30) return 0;
  msg.p = v;
  msg.end = v + len;
  if (!readTlv(&msg, &tag, &v, &len) || tag != 0x02) return 0;
  if (!readTlv(&msg, &tag, &v, &len) || tag != 0x04) return 0;
  if (!readTlv(&msg, pduTag, &v, &len)) return 0;
  pdu->p = v;
  pdu->end = v + len;
  return 1;
}

/* Decodes a response datagram into r (bindings beyond capacity are
** counted, not kept). 0 when it is no well-formed response. */
static int decodeResponse(const uint8_t* data, size_t size, Response* r) {
  Reader pdu, list;
  uint8_t tag;
  const uint8_t* v;
  size_t len;
  if (!readPdu(data, size, &tag, &pdu) || tag != PDU_RESPONSE) return 0;
  if (!readTlv(&pdu, &tag, &v, &len) || tag != 0x02) return 0;
  r->id = (uint32_t)decodeUnsigned(v, len);
  if (!readTlv(&pdu, &tag, &v, &len) || tag != 0x02) return 0;
  r->errorStatus = decodeInt(v, len);
  /* The error index is stepped over and not kept. */
  if (!readTlv(&pdu, &tag, &v, &len) || tag != 0x02) return 0;
  if (!readTlv(&pdu, &tag, &v, &len) || tag != 0x30) return 0;
  list.p = v;
  list.end = v + len;
  r->count = 0;
  while (list.p < list.end) {
    Reader vb;
    if (!readTlv(&list, &tag, &v, &len) || tag != 0x30) return 0;
    vb.p = v;
    vb.end = v + len;
    /* Bindings past the capacity are decoded into this scratch value, so they are still checked
       for form although they are dropped. */
    Binding tmp;
    Binding* b = r->count < r->capacity ? &r->b[r->count] : &tmp;
    if (!readTlv(&vb, &tag, &v, &len) || tag != 0x06 || !decodeOid(v, len, &b->name)) return 0;
    if (!readTlv(&vb, &b->tag, &b->value, &b->len)) return 0;
    r->count++;
  }
  return 1;
}

/* ---- transport ---------------------------------------------------------- */

static int openSocket(int port) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) fail("socket");
  struct sockaddr_in to;
  memset(&to, 0, sizeof to);
  to.sin_family = AF_INET;
  to.sin_port = htons((uint16_t)port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  /* Connecting a UDP socket sends nothing. It fixes the peer, so plain send and recv suffice and
     datagrams from other senders are not delivered. */
  if (connect(fd, (struct sockaddr*)&to, sizeof to) != 0) fail("connect");
  int size = 1 << 20;
  /* The result is not checked: the larger buffer only helps against drops, and the kernel may
     grant less. */
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  return fd;
}

/* Shared by all walkers and GETs, so requests in flight together carry different ids. main seeds
   it from the process id. */
static uint32_t nextId = 1;

/* Sends the request and waits for the answer carrying its id; resends
** after a second, three times. Returns the datagram's size. */
static size_t exchange(int fd, const Buffer* req, uint32_t id, uint8_t* answer, Response* r) {
  /* One send and up to three resends of identical octets. As the id stays the same, a late answer
     to an earlier try is accepted too. */
  for (int attempt = 0; attempt < 4; attempt++) {
    if (send(fd, req->b, req->n, 0) < 0) fail("send");
    double deadline = now() + 1.0;
    for (;;) {
      double left = deadline - now();
      if (left <= 0) break;
      struct pollfd p = {fd, POLLIN, 0};
      /* The added millisecond rounds up. Without it, the last fraction of a millisecond would
         become a zero timeout and the loop would spin until the deadline. */
      int rc = poll(&p, 1, (int)(left * 1000) + 1);
      if (rc < 0 && errno == EINTR) {
        if (stopSignal) exit(1);
        continue;
      }
      if (rc <= 0) break;
      ssize_t got = recv(fd, answer, DATAGRAM, 0);
      /* On a connected socket a refused port can show up as a recv error; it is ignored and the
         wait goes on until the deadline. */
      if (got <= 0) continue;
      if (!decodeResponse(answer, (size_t)got, r)) fail("malformed answer");
      /* An answer with another id is a leftover from an earlier request. Reading on without
         resending keeps it from being paired with this one. */
      if (r->id == (0x10000000u | (id & 0x0FFFFFFFu))) return (size_t)got;
    }
  }
  fail("no answer after 4 tries");
  return 0;
}

/* ---- walks -------------------------------------------------------------- */

static const char* typeName(uint8_t tag) {
  switch (tag) {
    case 0x02: return "INTEGER";
    case 0x04: return "STRING";
    case 0x05: return "NULL";
    case 0x06: return "OID";
    case 0x40: return "IPADDRESS";
    case 0x41: return "COUNTER";
    case 0x42: return "GAUGE";
    case 0x43: return "TIMETICKS";
    case 0x44: return "OPAQUE";
    case 0x46: return "COUNTER64";
    default: return NULL;
  }
}

static void dumpBinding(const Binding* b) {
  const char* type = typeName(b->tag);
  /* Stops the run before anything of the line is printed, so the output holds no half-written
     binding. */
  if (type == NULL) fail("a value of a type the dump does not know");
  printOid(stdout, &b->name);
  printf(" %s ", type);
  if (b->tag == 0x02) {
    printf("%ld", decodeInt(b->value, b->len));
  } else if (b->tag >= 0x41 && b->tag <= 0x46 && b->tag != 0x44) {
    printf("%llu", decodeUnsigned(b->value, b->len));
  } else if (b->tag == 0x06) {
    Oid o;
    if (!decodeOid(b->value, b->len, &o)) fail("bad OID value");
    printOid(stdout, &o);
  } else if (b->tag == 0x05) {
    printf("-");
  } else {
    /* An empty string prints "-", as NULL does, so a line always has three fields. Other octets
       are printed in hex: "ab" appears as 6162. */
    if (b->len == 0) printf("-");
    for (size_t i = 0; i < b->len; i++) printf("%02x", b->value[i]);
  }
  putchar('\n');
}

/* One client's walk over every prefix. */
typedef struct {
  int fd;
  int prefix;    /* the one being walked */
  Oid cur;       /* the last name answered (the prefix at first) */
  long bindings;
  long requests;
  uint32_t id;   /* outstanding request */
  /* Kept whole while the answer is outstanding, so walkClients can resend exactly the same octets. */
  Buffer req;
  /* Time of the latest send, resends included; walkClients measures its one-second timeout from
     here. */
  double sentAt;
  int tries;
  int done;
} Walker;

/* Leaves fd alone, which the caller sets. Needs at least one prefix, which main checks for the
   walking commands. */
static void walkerStart(Walker* w, const Options* o) {
  w->prefix = 0;
  w->cur = o->prefix[0];
  w->bindings = w->requests = 0;
  w->done = 0;
}

/* Used where many requests are out at once. It counts the request here, so resends do not inflate
   the total, and sets tries back to 1 for the new request. */
static void walkerSend(Walker* w, const Options* o) {
  w->id = nextId++;
  buildRequest(&w->req, o->community, o->bulk > 0 ? PDU_GETBULK : PDU_GETNEXT, w->id, o->bulk, &w->cur, 1);
  if (send(w->fd, w->req.b, w->req.n, 0) < 0) fail("send");
  w->sentAt = now();
  w->tries = 1;
  w->requests++;
}

/* Takes an answer: counts the bindings inside the prefix, moves on to the
** next prefix when the walk leaves it. Returns 1 while more is to ask. */
static int walkerTake(Walker* w, const Options* o, const Response* r, int dump) {
  if (r->errorStatus != 0) fail("error status in a walk");
  /* An answer without bindings ends the current prefix; asking the same name again would bring no
     progress. */
  int leaves = r->count == 0;
  for (int i = 0; i < r->count && i < r->capacity; i++) {
    const Binding* b = &r->b[i];
    /* The three tags are SNMPv2's exceptions: no such object, no such instance and end of MIB
       view. The rest of a bulk answer is ignored after the first binding outside. A prefix of 120
       names walked with bulk 50 takes three answers, counting 50, 50 and 20. */
    if (b->tag == 0x80 || b->tag == 0x81 || b->tag == 0x82 || !inPrefix(&b->name, &o->prefix[w->prefix])) {
      leaves = 1;
      break;
    }
    /* Without this check an agent that repeats or goes back in its names would keep the walk going
       forever. Since cur moves with each binding, it also enforces the order within one bulk
       answer. */
    if (compareOid(&b->name, &w->cur) <= 0) fail("an answer not after its request");
    if (dump) dumpBinding(b);
    w->bindings++;
    w->cur = b->name;
  }
  if (!leaves) return 1;
  if (++w->prefix >= o->prefixes) {
    w->done = 1;
    return 0;
  }
  /* The next prefix is always asked for afresh, even if the answer just taken already reached into
     it. */
  w->cur = o->prefix[w->prefix];
  return 1;
}

/* Several megabytes, so static rather than on the stack. All commands decode into this one area,
   and each answer must be used up before the next is decoded. */
static Binding bindingArea[8192];

/* One request and its answer, for the floor: sizes in host order. */
static void writeExchange(FILE* f, const Buffer* req, const uint8_t* answer, size_t size) {
  /* Layout: request length, request, answer length, answer. serveFloor reads the same sequence
     back, so both must change together. */
  uint32_t a = (uint32_t)req->n, b = (uint32_t)size;
  if (fwrite(&a, sizeof a, 1, f) != 1 || fwrite(req->b, 1, req->n, f) != req->n || fwrite(&b, sizeof b, 1, f) != 1 ||
      fwrite(answer, 1, size, f) != size)
    fail("cannot write the record file");
}

static FILE* openRecord(const char* path) {
  /* Appending lets several record and get runs gather in one file for the floor. */
  FILE* f = fopen(path, "ab");
  if (f == NULL) fail("cannot write the record file");
  return f;
}

static void walkOnce(const Options* o, int dump, FILE* record) {
  static uint8_t answer[DATAGRAM];
  Walker w;
  w.fd = openSocket(o->port);
  walkerStart(&w, o);
  Response r;
  r.b = bindingArea;
  r.capacity = (int)(sizeof bindingArea / sizeof bindingArea[0]);
  /* The clock starts after the socket is open, so the time covers building, waiting and decoding,
     plus any dumping or recording. */
  double t0 = now();
  for (;;) {
    w.id = nextId++;
    buildRequest(&w.req, o->community, o->bulk > 0 ? PDU_GETBULK : PDU_GETNEXT, w.id, o->bulk, &w.cur, 1);
    w.requests++;
    size_t got = exchange(w.fd, &w.req, w.id, answer, &r);
    /* Written before the answer is judged, so the last exchange, the one that ends the walk, is
       recorded too and the floor can replay the walk to its end. */
    if (record != NULL) writeExchange(record, &w.req, answer, got);
    if (!walkerTake(&w, o, &r, dump)) break;
  }
  double t = now() - t0;
  close(w.fd);
  /* A dump prints bindings only, without a summary line among them. */
  if (!dump) printf("bindings=%ld requests=%ld seconds=%.6f\n", w.bindings, w.requests, t);
}

/* Many clients at once, each on its own socket with one request out. */
static void walkClients(const Options* o) {
  static uint8_t answer[DATAGRAM];
  /* Each walker holds a whole datagram buffer, so 1024 clients take about 64 MiB. */
  Walker* ws = calloc((size_t)o->clients, sizeof *ws);
  struct pollfd* ps = calloc((size_t)o->clients, sizeof *ps);
  if (ws == NULL || ps == NULL) fail("memory");
  Response r;
  r.b = bindingArea;
  r.capacity = (int)(sizeof bindingArea / sizeof bindingArea[0]);
  /* Unlike in walkOnce, opening the sockets falls inside the measured time, because the first
     clients are already asking while later ones are set up. */
  double t0 = now();
  for (int i = 0; i < o->clients; i++) {
    ws[i].fd = openSocket(o->port);
    walkerStart(&ws[i], o);
    walkerSend(&ws[i], o);
    ps[i].fd = ws[i].fd;
    ps[i].events = POLLIN;
  }
  int running = o->clients;
  while (running > 0) {
    /* The 200 ms limit makes the loop come round even when nothing arrives, so a silent client is
       resent to after roughly 1.0 to 1.2 seconds. */
    int rc = poll(ps, (nfds_t)o->clients, 200);
    if (rc < 0 && errno != EINTR) fail("poll");
    if (stopSignal) exit(1);
    double t = now();
    for (int i = 0; i < o->clients; i++) {
      Walker* w = &ws[i];
      if (w->done) continue;
      if (ps[i].revents & POLLIN) {
        ssize_t got = recv(w->fd, answer, DATAGRAM, 0);
        if (got <= 0) continue;
        if (!decodeResponse(answer, (size_t)got, &r)) fail("malformed answer");
        /* A resend can bring two answers to one request. The second no longer matches the walker's
           new id and is skipped, so no answer is counted twice. */
        if (r.id != (0x10000000u | (w->id & 0x0FFFFFFFu))) continue;
        if (walkerTake(w, o, &r, 0)) {
          walkerSend(w, o);
        } else {
          running--;
          /* poll ignores an entry with a negative descriptor. The socket itself stays in the
             walker and is closed after the loop. */
          ps[i].fd = -1;
        }
      } else if (t - w->sentAt > 1.0) {
        if (w->tries >= 4) fail("no answer after 4 tries");
        if (send(w->fd, w->req.b, w->req.n, 0) < 0) fail("send");
        w->sentAt = t;
        w->tries++;
      }
    }
  }
  double t = now() - t0;
  long bindings = 0, requests = 0;
  for (int i = 0; i < o->clients; i++) {
    bindings += ws[i].bindings;
    requests += ws[i].requests;
    close(ws[i].fd);
  }
  printf("clients=%d bindings=%ld requests=%ld seconds=%.6f\n", o->clients, bindings, requests, t);
  free(ws);
  free(ps);
}

static int compareDouble(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  /* Compares rather than subtracts: a difference of 0.0001 seconds would become 0 when converted
     to int, and the sort would see equal values. */
  return x < y ? -1 : x > y;
}

static void getLatency(const Options* o) {
  static uint8_t answer[DATAGRAM];
  double* lat = malloc(sizeof(double) * (size_t)o->requests);
  if (lat == NULL) fail("memory");
  int fd = openSocket(o->port);
  Response r;
  r.b = bindingArea;
  r.capacity = (int)(sizeof bindingArea / sizeof bindingArea[0]);
  Buffer req;
  double total = 0;
  for (int i = 0; i < o->requests; i++) {
    uint32_t id = nextId++;
    buildRequest(&req, o->community, PDU_GET, id, 0, o->names, o->nameCount);
    /* The request is built before the clock starts, while decoding happens inside exchange and is
       counted. A lost datagram also shows here, as a latency of a second or more. */
    double t0 = now();
    size_t got = exchange(fd, &req, id, answer, &r);
    lat[i] = now() - t0;
    /* One exchange is enough for the floor, since the later requests differ only in their id. The
       file is written after lat[0] is taken, so it does not affect the latencies. */
    if (i == 0 && o->out != NULL) {
      FILE* f = openRecord(o->out);
      writeExchange(f, &req, answer, got);
      fclose(f);
    }
    total += lat[i];
    /* Equal counts also bound the loop below: at most 64 names can be asked for, far under the
       capacity of the binding area. */
    if (r.errorStatus != 0 || r.count != o->nameCount) fail("a GET not answered in full");
    for (int k = 0; k < r.count; k++)
      if (r.b[k].tag == 0x80 || r.b[k].tag == 0x81) fail("a GET of a name that holds nothing");
  }
  close(fd);
  qsort(lat, (size_t)o->requests, sizeof lat[0], compareDouble);
  /* Percentiles are read by index from the sorted array: 1000 requests use lat[500] and lat[990],
     a single request uses lat[0] for both. */
  int n = o->requests;
  printf("names=%d requests=%d p50_us=%.1f p99_us=%.1f mean_us=%.1f min_us=%.1f\n", o->nameCount, n,
         lat[n / 2] * 1e6, lat[(n * 99) / 100 < n ? (n * 99) / 100 : n - 1] * 1e6, total / n * 1e6, lat[0] * 1e6);
  free(lat);
}

/* ---- the floor ---------------------------------------------------------- */

/* Where the request id's four octets sit in a message: after the message
** header, the version, the community and the PDU header. */
static size_t requestIdAt(const uint8_t* data, size_t size) {
  Reader pdu;
  uint8_t tag;
  const uint8_t* v;
  size_t len;
  /* 0 can stand for failure because an id never sits at the start of a message. For a request
     built here with community "public" the offset is 4 + 3 + 8 + 4 + 2 = 21. */
  if (!readPdu(data, size, &tag, &pdu)) return 0;
  /* The length must be four so that the id can be replaced without changing any enclosing length. */
  if (!readTlv(&pdu, &tag, &v, &len) || tag != 0x02 || len != 4) return 0;
  return (size_t)(v - data);
}

/* Owns both buffers, which live until the process ends. The two id offsets are kept apart because
   an agent may encode its lengths more briefly than the requests do. */
typedef struct {
  uint8_t* req;
  size_t reqLen;
  uint8_t* ans;
  size_t ansLen;
  size_t reqIdAt, ansIdAt;
} Exchange;

static uint64_t hashBytes(const uint8_t* p, size_t n, size_t skipAt) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < n; i++) {
    /* The id's octets are hashed as zero, so a request seen again under a new id starts at the
       same slot. */
    uint8_t c = i >= skipAt && i < skipAt + 4 ? 0 : p[i];
    h = (h ^ c) * 1099511628211ull;
  }
  return h;
}

/* Compares everything before and after the id. The last length cannot go below zero, because
   requestIdAt found four whole octets at idAt. */
static int sameRequest(const Exchange* e, const uint8_t* p, size_t n, size_t idAt) {
  if (e->reqLen != n || e->reqIdAt != idAt) return 0;
  return memcmp(e->req, p, idAt) == 0 && memcmp(e->req + idAt + 4, p + idAt + 4, n - idAt - 4) == 0;
}

static void serveFloor(const Options* o) {
  FILE* f = fopen(o->answers, "rb");
  if (f == NULL) fail("cannot open the recorded answers");
  size_t cap = 1024, count = 0;
  Exchange* ex = malloc(cap * sizeof *ex);
  for (;;) {
    uint32_t a, b;
    /* Running out here is the normal end of the file; running out anywhere later in a record is an
       error. */
    if (fread(&a, sizeof a, 1, f) != 1) break;
    if (count == cap) ex = realloc(ex, (cap *= 2) * sizeof *ex);
    if (ex == NULL) fail("memory");
    Exchange* e = &ex[count];
    e->req = malloc(a);
    e->reqLen = a;
    if (e->req == NULL || fread(e->req, 1, a, f) != a || fread(&b, sizeof b, 1, f) != 1) fail("short record");
    e->ans = malloc(b);
    e->ansLen = b;
    if (e->ans == NULL || fread(e->ans, 1, b, f) != b) fail("short record");
    e->reqIdAt = requestIdAt(e->req, e->reqLen);
    e->ansIdAt = requestIdAt(e->ans, e->ansLen);
    if (e->reqIdAt == 0 || e->ansIdAt == 0) fail("a recorded message without a four-octet request id");
    count++;
  }
  fclose(f);
  /* A power of two lets a mask replace the division, and at least twice the count leaves free
     slots, so every probe ends. Three records give 8 slots, none gives 1. */
  size_t slots = 1;
  while (slots < count * 2) slots <<= 1;
  int64_t* table = malloc(slots * sizeof *table);
  if (table == NULL) fail("memory");
  for (size_t i = 0; i < slots; i++) table[i] = -1;
  for (size_t i = 0; i < count; i++) {
    /* On a collision the next free slot is taken. If the same request was recorded twice, the
       earlier record sits first on the probe path and is the one answered with. */
    size_t s = hashBytes(ex[i].req, ex[i].reqLen, ex[i].reqIdAt) & (slots - 1);
    while (table[s] >= 0) s = (s + 1) & (slots - 1);
    table[s] = (int64_t)i;
  }
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  struct sockaddr_in at;
  memset(&at, 0, sizeof at);
  at.sin_family = AF_INET;
  at.sin_port = htons((uint16_t)o->port);
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || bind(fd, (struct sockaddr*)&at, sizeof at) != 0) fail("cannot listen");
  fprintf(stderr, "qsbenchclient floor: %zu recorded answers on port %d\n", count, o->port);
  static uint8_t in[DATAGRAM], out[DATAGRAM];
  unsigned long answered = 0, unknown = 0;
  while (!stopSignal) {
    struct sockaddr_in from;
    socklen_t fl = sizeof from;
    /* A stop signal interrupts this wait with an error, since main installs the handler without
       SA_RESTART; the loop condition then sees the flag. */
    ssize_t got = recvfrom(fd, in, sizeof in, 0, (struct sockaddr*)&from, &fl);
    if (got <= 0) continue;
    size_t idAt = requestIdAt(in, (size_t)got);
    if (idAt == 0) continue;
    size_t s = hashBytes(in, (size_t)got, idAt) & (slots - 1);
    const Exchange* e = NULL;
    while (table[s] >= 0) {
      if (sameRequest(&ex[table[s]], in, (size_t)got, idAt)) {
        e = &ex[table[s]];
        break;
      }
      s = (s + 1) & (slots - 1);
    }
    if (e == NULL) {
      unknown++;
      /* An unknown request gets no answer at all, so its sender runs into its own timeout. */
      continue;
    }
    /* Patched in a copy, so the recorded answer stays as it was read. */
    memcpy(out, e->ans, e->ansLen);
    memcpy(out + e->ansIdAt, in + idAt, 4);
    sendto(fd, out, e->ansLen, 0, (struct sockaddr*)&from, fl);
    answered++;
  }
  fprintf(stderr, "qsbenchclient floor: %lu answered, %lu unknown requests\n", answered, unknown);
}

/* ---- command line ------------------------------------------------------- */

static void usage(void) {
  fputs("usage: qsbenchclient walk|clients|dump|record --port P [--bulk N] [--repeat K] [--clients N]\n"
        "                     [--community C] [--out FILE] PREFIX...\n"
        "       qsbenchclient get --port P [--requests K] [--out FILE] NAME...\n"
        "       qsbenchclient floor --port P --answers FILE\n",
        stderr);
  exit(2);
}

int main(int argc, char** argv) {
  if (argc < 2) usage();
  const char* cmd = argv[1];
  /* Static, so everything not set below starts at zero: no names, no files, and a port of 0 that
     the range check refuses if --port is left out. */
  static Options o;
  o.bulk = 50;
  o.clients = 1;
  o.requests = 1000;
  o.repeat = 1;
  o.community = "public";
  for (int i = 2; i < argc; i++) {
    const char* a = argv[i];
    /* NULL when the option is the last word; such an option matches no branch and ends in usage. */
    const char* v = i + 1 < argc ? argv[i + 1] : NULL;
    if (strcmp(a, "--port") == 0 && v) o.port = atoi(argv[++i]);
    else if (strcmp(a, "--bulk") == 0 && v) o.bulk = atoi(argv[++i]);
    else if (strcmp(a, "--clients") == 0 && v) o.clients = atoi(argv[++i]);
    else if (strcmp(a, "--requests") == 0 && v) o.requests = atoi(argv[++i]);
    else if (strcmp(a, "--repeat") == 0 && v) o.repeat = atoi(argv[++i]);
    else if (strcmp(a, "--community") == 0 && v) o.community = argv[++i];
    else if (strcmp(a, "--out") == 0 && v) o.out = argv[++i];
    else if (strcmp(a, "--answers") == 0 && v) o.answers = argv[++i];
    else if (a[0] == '.' || (a[0] >= '0' && a[0] <= '9')) {
      /* The command decides which list a name joins, so it must come first on the command line. */
      int get = strcmp(cmd, "get") == 0;
      if ((get ? o.nameCount : o.prefixes) >= (get ? MAX_GET_NAMES : MAX_PREFIXES)) usage();
      if (!parseOid(a, get ? &o.names[o.nameCount++] : &o.prefix[o.prefixes++])) usage();
    } else {
      usage();
    }
  }
  /* atoi gives 0 for text that is no number, which is refused except for --bulk, where 0 selects
     GET-NEXT. The limit of 1000 repetitions stays below the capacity of the binding area. */
  if (o.port <= 0 || o.port > 65535 || o.bulk < 0 || o.bulk > 1000 || o.clients < 1 || o.clients > 1024 ||
      o.requests < 1 || o.repeat < 1 || strlen(o.community) > 100)
    usage();
  struct sigaction sa;
  /* Zeroed flags mean no SA_RESTART, which the blocking recvfrom of the floor depends on to notice
     a stop. */
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = onStop;
  sigaction(SIGINT, &sa, NULL);
  sigaction(SIGTERM, &sa, NULL);
  /* Processes started one after another begin 4096 ids apart, so their requests are unlikely to
     share ids. */
  nextId = (uint32_t)getpid() << 12;
  if (strcmp(cmd, "floor") == 0) {
    if (o.answers == NULL) usage();
    serveFloor(&o);
    return 0;
  }
  if (strcmp(cmd, "get") == 0) {
    if (o.nameCount == 0) usage();
    getLatency(&o);
    return 0;
  }
  if (o.prefixes == 0) usage();
  if (strcmp(cmd, "walk") == 0) {
    /* Each repetition opens its own socket and prints its own result line. */
    for (int k = 0; k < o.repeat; k++) walkOnce(&o, 0, NULL);
  } else if (strcmp(cmd, "clients") == 0) {
    walkClients(&o);
  } else if (strcmp(cmd, "dump") == 0) {
    walkOnce(&o, 1, NULL);
  } else if (strcmp(cmd, "record") == 0) {
    if (o.out == NULL) usage();
    FILE* f = openRecord(o.out);
    walkOnce(&o, 0, f);
    fclose(f);
  } else {
    usage();
  }
  return 0;
}
