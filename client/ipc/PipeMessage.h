#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// Command words of the client's pipe, by their numbers (6 is not used).
enum TPipeCommand {
    pcUnknown = 0,
    pcCheckStatus = 1,
    pcStatusAnswer = 2,
    pcResponseAnswer = 3,
    pcNewFax = 4,
    pcNewFaxToSender = 5,
    pcSendAsFax = 7,
    pcShowConfig = 8,
    pcShowJournal = 9,
    pcShowPending = 10,
    pcViewOutgoingFax = 11,
    pcViewIncomingFax = 12,
    pcViewSavedFax = 13,
    pcResentFax = 14,
    pcForwardFax = 15,
    pcFaxStatus = 16,
    pcQuorvaneTerminate = 17,
    pcPrintFile = 18,
    pcSendTiffAndTagsFromPrinter = 19,
};

// The word compared without regard to case; unknown or empty words give pcUnknown.
TPipeCommand StrToPipeCommand(const QString &word);
QString PipeCommandToStr(TPipeCommand command);

// Values of an answer document.
struct TPipeMessageParametrs
{
    QString Status;
    QString SendFaxTo_Email;
    QString SendFaxTo_SenderName;
};

enum TPipeAnswerKind { pakStatusAnswer = 2, pakResponseAnswer = 3 };

inline const QString kPipeRootElement = QStringLiteral("QuorvaneClientPipeMessage");
inline const QString kPipeStatusReady = QStringLiteral("Ready");
inline const QString kPipeStatusNotReady = QStringLiteral("Not Ready");
inline const QString kPipeStatusComplete = QStringLiteral("Complete");
// Optional element of a request; the answer repeats it after Command.
inline const QString kPipeRequestIdElement = QStringLiteral("RequestID");

// One pipe document: the root's child elements with their texts, in document order.
class TPipeDocument
{
public:
    // False for anything that is not well-formed XML with a root element.
    bool Parse(const QByteArray &bytes, QString *error = nullptr);
    // The text of the first child element of that name; empty when there is none.
    QString Value(const QString &name) const;
    bool Has(const QString &name) const;
    QString Command() const { return Value(QStringLiteral("Command")); }
    const QList<QPair<QString, QString>> &Elements() const { return m_elements; }

private:
    QList<QPair<QString, QString>> m_elements;
};

// Answer document: declaration version "1", encoding UTF-8, Status then Command, then the
// request id when there is one.
QByteArray BuildPipeAnswer(TPipeAnswerKind kind, const TPipeMessageParametrs &values,
                           const QString &requestId = QString());
// Request document: Command first, then the parameters in the given order.
QByteArray BuildPipeRequest(const QString &command, const QList<QPair<QString, QString>> &parameters = {});
