#pragma once

#include <QString>

enum TErrorLevel { elNoError = 0, elCritical = 1, elError = 2, elWarning = 3 };

// Filled by every operation that can fail in an expected way; the operation's Boolean result
// decides, the level only classifies.
class TErrorObject
{
public:
    qint32 FErrorId = 0;
    TErrorLevel FErrorLevel = elNoError;
    QString FErrorMessage;

    void SetErrorId(qint32 id)
    {
        FErrorId = id;
        if (id != 0)
            FErrorLevel = elCritical;
    }
    void SetErrorLevel(TErrorLevel level) { FErrorLevel = level; }
    void SetErrorMessage(const QString &text)
    {
        FErrorMessage = text;
        if (!text.isEmpty())
            FErrorLevel = elCritical;
    }
    void Clear() { *this = TErrorObject(); }
};
