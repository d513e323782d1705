/*
 * Builds the in-doubt warning texts from the program's language texts, with the moment in the
 * language's own locale.
 */
#include "client/compose/InDoubtNotice.h"

#include "commons_clients/texts/LanguageTexts.h"
#include "commons_clients/texts/TextFormat.h"

#include <QLocale>

namespace InDoubtNotice {

QString Moment(const QDateTime &since) { return GetLanguageLocale().toString(since, QLocale::ShortFormat); }

QString Caption() { return GetLanguageText(kWarningCaption); }

QString Text(const QDateTime &since)
{
    // Ampersands are taken out of the button words so the text names the buttons as the user reads
    // them.
    return FormatText(GetLanguageText(kMayHaveBeenSent), {Moment(since)}) + QStringLiteral("\n\n") +
           GetLanguageText(kHowToCheck) + QStringLiteral("\n\n") +
           FormatText(GetLanguageText(kWhichButton),
                      {GetLanguageText(kSendButton).remove(u'&'), GetLanguageText(kDiscardButton).remove(u'&')});
}

QString ScanLogLine(const QDateTime &since, const QString &fileName)
{
    return FormatText(GetLanguageText(kScanFileLogLine), {Moment(since), fileName});
}

} // namespace InDoubtNotice
