#pragma once

#include <QtGlobal>

// Bounds of every exchange with a server the user does not control: however slowly or however
// much a server answers, one exchange ends within its deadline and holds at most its size cap.
namespace ExchangeLimits {

// Longest reply line of a line protocol (SMTP, a proxy's answer) and the longest reply of several
// lines.
constexpr qsizetype kMaxReplyLine = 64 * 1024;
constexpr qsizetype kMaxReply = 1024 * 1024;
// Largest data packet (template list, extension list, journal) and job PDF a fax server may send.
constexpr qint64 kMaxPacketBytes = 64 * 1024 * 1024;
constexpr qint64 kMaxDocumentBytes = 512 * 1024 * 1024;
// Largest text answer of a fax server (order state, client version).
constexpr qint64 kMaxTextReplyBytes = 1024 * 1024;

// The deadline of one exchange, from connecting to its last reply: `defaultMs`, or the value of
// the environment variable QUORVANE_TEST_DEADLINE_MS (tests keep hostile servers short).
int DeadlineMs(int defaultMs = 120000);

// How long the answer to the end of a mail is awaited, on its own deadline: the 10 minutes RFC 5321
// (4.5.3.2.6) gives a server to take a mail, or the value of QUORVANE_TEST_END_OF_MAIL_REPLY_MS
// (tests of a server that never answers).
int EndOfMailReplyMs(int defaultMs = 10 * 60 * 1000);

} // namespace ExchangeLimits
