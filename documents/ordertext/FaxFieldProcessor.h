#pragma once

#include "documents/ordertext/FaxFieldCommand.h"
#include "documents/ordertext/FaxFields.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Finds the fax field commands in the text of a printed document's pages and fills one
// TFaxFields per fax, plus which pages to leave out and which fax each page belongs to.
class TFaxFieldProcessor
{
public:
    // Receives one line per file that a command asked to attach, accepted or refused. By default
    // the lines go to the "qv.documents.faxfields" logging category.
    using TLogSink = std::function<void(const QString &line)>;

    TFaxFieldProcessor();

    TFaxFieldsList FaxFields;
    QList<bool> IgnoredPage;
    QList<qint32> PageToFaxAssociation;

    void SetLogSink(TLogSink sink) { m_log = std::move(sink); }

    void Reset();
    // Joins the page text files (one per page) into one text and keeps it.
    QString ReadTXTFiles(const QStringList &ATXTList, bool bReverse);
    // The same for page texts already read.
    QString ReadPageTexts(const QStringList &pages, bool bReverse);
    // Applies every command of AText (of the kept text when AText is empty); returns how many
    // commands were recognised.
    qint32 ParseFaxFields(const QString &AText = QString());

    // The delimiters; any closer ends a command, whichever opener began it.
    static const QStringList &Openers();
    static const QStringList &Closers();

private:
    void Apply(TFaxFieldCommand kind, const QString &value, qsizetype openerPos);
    qint32 PageAt(qsizetype pos) const;
    bool AcceptFile(const char *command, const QString &path, QString *reason = nullptr) const;

    QList<qsizetype> m_pageOffsets;
    QString m_text;
    bool m_newFaxAllowed = false;
    TLogSink m_log;
};
