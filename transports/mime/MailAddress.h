#pragma once

#include <QString>
#include <QStringList>

// The address of a mailbox text: what stands between "<" and ">", or the whole text when there
// is no "<", trimmed. A quoted local part stays quoted.
QString SmtpAddressOf(const QString &mailbox);

// The text as the local part of an address: unchanged when it is a dot-atom (0301234, a.b+c),
// else a quoted string with quotes and backslashes escaped ("030 123", "1; 2").
QString LocalPartOf(const QString &text);

// Cuts a recipients text at "," outside double quotes; the items are trimmed, empty ones kept.
QStringList SplitRecipients(const QString &recipients);

// True when the text holds a CR, LF or NUL, which must never reach a command or header line.
bool HasLineBreakOrNul(const QString &text);
