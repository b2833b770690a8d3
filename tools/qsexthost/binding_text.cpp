// Bindings as snmpwalk -On prints them.
#include "tools/qsexthost/binding_text.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Ticks are hundredths of a second. The day part is left out below one day: 9000000 ticks are
// 90000 s, shown as "Timeticks: (9000000) 1 day, 1:00:00.00".
std::string extTimeticksText(UINT ticks) {
  UINT cs = ticks % 100, s = ticks / 100;
  UINT days = s / 86400, hours = s / 3600 % 24, minutes = s / 60 % 60, seconds = s % 60;
  char buf[96];
  if (days == 0)
    std::snprintf(buf, sizeof buf, "Timeticks: (%u) %u:%02u:%02u.%02u", ticks, hours, minutes, seconds, cs);
  else
    std::snprintf(buf, sizeof buf, "Timeticks: (%u) %u day%s, %u:%02u:%02u.%02u", ticks, days, days == 1 ? "" : "s",
                  hours, minutes, seconds, cs);
  return buf;
}

// Bytes as net-snmp shows a string it cannot print: two hex digits and a
// space each, a new line after every sixteen when more follow.
std::string extHexText(const BYTE* p, UINT len) {
  std::string text;
  for (UINT i = 0; i < len; ++i) {
    char b[4];
    // Two digits, the space and the terminator fill b exactly.
    std::snprintf(b, sizeof b, "%02X ", p[i]);
    text += b;
    // Sixteen bytes stay on one line without a break; a seventeenth starts a second. The space
    // after the last byte is kept.
    if ((i + 1) % 16 == 0 && i + 1 < len) text += "\n";
  }
  return text;
}

std::string extOctetsText(const AsnOctetString& s) {
  if (s.length == 0) return "\"\"";  // net-snmp shows no type for an empty string
  bool printable = true;
  for (UINT i = 0; i < s.length; ++i) {
    // stream holds unsigned bytes, so c stays within 0 to 255, the range isprint and isspace
    // accept. One byte that fails both tests turns the whole string to hex.
    int c = s.stream[i];
    if (!std::isprint(c) && !std::isspace(c)) printable = false;
  }
  if (!printable) return "Hex-STRING: " + extHexText(s.stream, s.length);
  // Quotes and backslashes inside are escaped, as net-snmp escapes them.
  std::string text = "STRING: \"";
  for (UINT i = 0; i < s.length; ++i) {
    char c = static_cast<char>(s.stream[i]);
    if (c == '"' || c == '\\') text += '\\';
    text += c;
  }
  return text + "\"";
}

}  // namespace

std::string extOidText(const AsnObjectIdentifier& oid) {
  std::string text;
  for (UINT i = 0; i < oid.idLength; ++i) text += "." + std::to_string(oid.ids[i]);
  return text;
}

std::string extValueText(const AsnAny& v) {
  char buf[64];
  switch (v.asnType) {
    case ASN_INTEGER:
      return "INTEGER: " + std::to_string(v.asnValue.number);
    case ASN_OCTETSTRING:
      return extOctetsText(v.asnValue.string);
    case ASN_NULL:
      return "NULL";
    case ASN_OBJECTIDENTIFIER:
      return "OID: " + extOidText(v.asnValue.object);
    case ASN_IPADDRESS: {
      const AsnOctetString& a = v.asnValue.address;
      // Guards the four fixed reads below: an address of another length is dumped as hex instead.
      if (a.length != 4) return "Hex-STRING: " + extHexText(a.stream, a.length);
      std::snprintf(buf, sizeof buf, "IpAddress: %u.%u.%u.%u", a.stream[0], a.stream[1], a.stream[2], a.stream[3]);
      return buf;
    }
    case ASN_COUNTER32:
      return "Counter32: " + std::to_string(v.asnValue.counter);
    case ASN_GAUGE32:
      return "Gauge32: " + std::to_string(v.asnValue.gauge);
    case ASN_TIMETICKS:
      return extTimeticksText(v.asnValue.ticks);
    case ASN_OPAQUE:
      return "OPAQUE: " + extHexText(v.asnValue.arbitrary.stream, v.asnValue.arbitrary.length);
    default:
      std::snprintf(buf, sizeof buf, "Wrong Type (0x%02X)", v.asnType);
      return buf;
  }
}

std::string extBindingText(const SnmpVarBind& vb) { return extOidText(vb.name) + " = " + extValueText(vb.value); }

// Takes "1.3.6" and ".1.3.6" alike, but needs at least two sub-identifiers. Text that does not
// parse leaves oid untouched. On success the caller owns oid.ids and frees it with
// SnmpUtilOidFree; an array oid held before is overwritten, not freed.
bool extParseOid(const std::string& text, AsnObjectIdentifier& oid) {
  std::vector<UINT> ids;
  size_t pos = text.size() > 0 && text[0] == '.' ? 1 : 0;
  while (pos < text.size()) {
    // strtoull would skip blanks and take a sign, so a digit must come first. This also refuses
    // "1..3" and ensures that each pass moves pos forward.
    if (!std::isdigit(static_cast<unsigned char>(text[pos]))) return false;
    char* end = nullptr;
    unsigned long long v = std::strtoull(text.c_str() + pos, &end, 10);
    // A number too long even for 64 bits comes back as ULLONG_MAX, so it is refused here too.
    if (v > 0xffffffffULL) return false;
    ids.push_back(static_cast<UINT>(v));
    pos = static_cast<size_t>(end - text.c_str());
    if (pos < text.size()) {
      // A dot must have something after it: "1.3." fails here.
      if (text[pos] != '.' || pos + 1 == text.size()) return false;
      ++pos;
    }
  }
  if (ids.size() < 2) return false;
  oid.idLength = static_cast<UINT>(ids.size());
  oid.ids = static_cast<UINT*>(SnmpUtilMemAlloc(ids.size() * sizeof(UINT)));
  if (oid.ids == nullptr) return false;
  for (size_t i = 0; i < ids.size(); ++i) oid.ids[i] = ids[i];
  return true;
}
