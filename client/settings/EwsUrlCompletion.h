#pragma once

#include <QString>

// What the Exchange service address field becomes as the user types.
struct TEwsUrlCompletion
{
    QString text;
    int selectionStart = -1; // -1: no selection, the caret goes to the end
    int selectionLength = 0;
};

namespace EwsUrlCompletion {

// A host name with a dot gets "https://" in front when no protocol was typed; a host followed by
// "/" gets the service path appended, selected so that typing on replaces it.
TEwsUrlCompletion Complete(const QString &text);

// A password would travel unencrypted: the address names plain "http" and a password is set.
bool IsPlainHttpWithPassword(const QString &url, const QString &password);

} // namespace EwsUrlCompletion
