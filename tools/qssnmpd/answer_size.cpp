// BER sizes of an answer message.
#include "answer_size.h"

namespace {

// The largest UDP payload over IPv4; a response must fit in one datagram.
const size_t kMaxDatagram = 65507;

size_t lengthBytes(size_t n) {
  size_t bytes = 1;
  if (n >= 0x80) {
    for (size_t v = n; v > 0; v >>= 8) ++bytes;
  }
  return bytes;
}

size_t tlv(size_t content) { return 1 + lengthBytes(content) + content; }

size_t subidBytes(unsigned long v) {
  size_t bytes = 1;
  while (v >= 0x80) {
    v >>= 7;
    ++bytes;
  }
  return bytes;
}

template <typename Id>
size_t oidContent(const Id* ids, size_t length) {
  if (length < 2) return 1;  // encoded as 0.0 or x.0
  size_t n = 1;
  for (size_t i = 2; i < length; ++i) n += subidBytes(static_cast<unsigned long>(ids[i]));
  return n;
}

size_t signedContent(long v) {
  size_t n = 1;
  while (n < sizeof(long) && (v < -(1L << (8 * n - 1)) || v >= (1L << (8 * n - 1)))) ++n;
  return n;
}

size_t unsignedContent(unsigned long v) {
  size_t n = 1;
  while (n < 5 && (v >> (8 * n - 1)) != 0) ++n;  // a leading zero when the top bit is set
  return n;
}

size_t valueContent(const AsnAny& value) {
  switch (value.asnType) {
    case ASN_INTEGER:
      return signedContent(value.asnValue.number);
    case ASN_COUNTER32:
    case ASN_GAUGE32:
    case ASN_TIMETICKS:
      return unsignedContent(value.asnValue.unsigned32);
    case ASN_OCTETSTRING:
    case ASN_IPADDRESS:
    case ASN_OPAQUE:
      return value.asnValue.string.length;
    case ASN_OBJECTIDENTIFIER:
      return oidContent(value.asnValue.object.ids, value.asnValue.object.idLength);
    default:
      return 0;
  }
}

// The widest a tag and length take before content of any size.
const size_t kMaxHeader = 1 + 1 + sizeof(size_t);

// The answer that stands for the i-th request's binding, or null when it
// goes out with the request's name and an exception.
const QueryAnswer* valueAnswer(const QueryJob* job, size_t i) {
  const QueryAnswer* a =
      i < job->bindings.size() && !job->bindings[i].answers.empty() ? &job->bindings[i].answers.front() : nullptr;
  return a != nullptr && a->status == SNMP_ERRORSTATUS_NOERROR && a->binding.value.asnType != ASN_NULL ? a : nullptr;
}

// The message around bindings bytes of variable bindings.
size_t messageSize(size_t bindings, const netsnmp_pdu* pdu) {
  // Request id, error status and index at their widest.
  size_t pduContent = tlv(5) + tlv(1) + tlv(5) + tlv(bindings);
  return tlv(tlv(1) + tlv(pdu->community_len) + tlv(pduContent));
}

}  // namespace

size_t qsAnswerSize(const QueryJob* job, const netsnmp_request_info* requests, const netsnmp_pdu* pdu) {
  size_t bindings = 0;
  size_t i = 0;
  for (const netsnmp_request_info* r = requests; r != nullptr; r = r->next, ++i) {
    const QueryAnswer* a = valueAnswer(job, i);
    if (a != nullptr) {
      bindings += tlv(tlv(oidContent(a->binding.name.ids, a->binding.name.idLength)) + tlv(valueContent(a->binding.value)));
    } else {
      bindings += tlv(tlv(oidContent(r->requestvb->name, r->requestvb->name_length)) + tlv(0));
    }
  }
  return messageSize(bindings, pdu);
}

size_t qsAnswerSizeBound(const QueryJob* job, const netsnmp_request_info* requests, const netsnmp_pdu* pdu) {
  size_t bindings = 0;
  size_t i = 0;
  for (const netsnmp_request_info* r = requests; r != nullptr; r = r->next, ++i) {
    const QueryAnswer* a = valueAnswer(job, i);
    bindings += 3 * kMaxHeader;
    if (a == nullptr) {
      bindings += r->requestvb->name_length * ((sizeof(oid) * 8 + 6) / 7);
      continue;
    }
    // A 32-bit sub-identifier takes at most five bytes, a number at most five.
    bindings += a->binding.name.idLength * 5;
    const AsnAny& value = a->binding.value;
    bindings += value.asnType == ASN_OBJECTIDENTIFIER ? 1 + value.asnValue.object.idLength * 5
                : value.asnType == ASN_OCTETSTRING || value.asnType == ASN_IPADDRESS || value.asnType == ASN_OPAQUE
                    ? value.asnValue.string.length
                    : 5;
  }
  return messageSize(bindings, pdu);
}

size_t qsAnswerSizeLimit(const netsnmp_pdu* pdu) {
  (void)pdu;
  return kMaxDatagram;
}
