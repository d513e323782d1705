/*
 * Fakes the fax-server user interface: messages and questions are logged as "caption: text", waits
 * and opened paths are kept in order, and every question is answered with answerYes.
 */
#pragma once

#include "client/faxserver/FaxServerUi.h"

#include <QStringList>

// Records every window the fax-server features would open and answers questions from a script.
class RecordingFaxServerUi : public IFaxServerUi
{
public:
    void ShowMessage(QWidget *, const QString &text, const QString &caption, TIcon) override
    {
        messages.append(caption + ": " + text);
    }
    bool AskYesNo(QWidget *, const QString &text, const QString &caption) override
    {
        questions.append(caption + ": " + text);
        return answerYes;
    }
    void ShowWait(QWidget *, const QString &text) override
    {
        waits.append(text);
        ++waitOpen;
    }
    void CloseWait() override
    {
        // Never drops below zero, so an extra CloseWait is ignored and waitOpen counts only waits
        // still open.
        if (waitOpen > 0)
            --waitOpen;
    }
    bool OpenDocument(const QString &path) override
    {
        opened.append(path);
        return true;
    }

    bool answerYes = true;
    int waitOpen = 0;
    QStringList messages, questions, waits, opened;
};
