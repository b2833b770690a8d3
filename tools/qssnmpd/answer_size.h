/*
** The size of the SNMP message that would carry a job's answers, in BER as
** net-snmp encodes it, so that an answer no UDP datagram can carry is
** answered tooBig instead of failing to go out.
*/
#ifndef QS_QSSNMPD_ANSWER_SIZE_H
#define QS_QSSNMPD_ANSWER_SIZE_H

#include "netsnmp_includes.h"

#include <cstddef>

#include "query_worker.h"

/* Bytes of the response to pdu (SNMPv1/v2c) with the job's first answers in
** place of the requests' bindings; a binding without a value counts with
** its request name and an exception. An upper bound within a few bytes. */
size_t qsAnswerSize(const QueryJob* job, const netsnmp_request_info* requests, const netsnmp_pdu* pdu);

/* A quick upper bound of the same (every sub-identifier and number at its
** widest), one step per binding: when it fits, the answer fits. */
size_t qsAnswerSizeBound(const QueryJob* job, const netsnmp_request_info* requests, const netsnmp_pdu* pdu);

/* The largest response to pdu that one UDP datagram carries. */
size_t qsAnswerSizeLimit(const netsnmp_pdu* pdu);

#endif
