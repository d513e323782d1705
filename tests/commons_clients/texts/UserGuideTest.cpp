#include "commons_clients/system/ShellExtensions.h"
#include "tests/common/TestSupport.h"

#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// The texts of a language file by number, as the program shows them.
QMap<int, QString> languageTexts(const QString &file)
{
    QMap<int, QString> texts;
    for (QString line : QString::fromUtf8(qvtest::readFile(file)).split(u'\n')) {
        line.remove(QChar(0xFEFF));
        const qsizetype equals = line.indexOf(u'=');
        if (line.startsWith(u';') || equals < 0)
            continue;
        texts.insert(line.left(equals).toInt(), line.mid(equals + 1).trimmed());
    }
    return texts;
}

// Every name the guide sets in bold: a menu item, page, button, box or field of the program.
QStringList boldNames(const QString &guide)
{
    QStringList names;
    const QRegularExpression bold(QStringLiteral("<b>(.*?)</b>"), QRegularExpression::DotMatchesEverythingOption);
    for (auto it = bold.globalMatch(QString::fromUtf8(qvtest::readFile(guide))); it.hasNext();) {
        QString name = it.next().captured(1);
        name.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
        name.replace(QLatin1String("&lt;"), QLatin1String("<"))
            .replace(QLatin1String("&gt;"), QLatin1String(">"))
            .replace(QLatin1String("&quot;"), QLatin1String("\""))
            .replace(QLatin1String("&amp;"), QLatin1String("&"));
        names << name.simplified();
    }
    return names;
}

// The guide names only what the program shows, in the guide's own language.
TEST(UserGuideTest, EveryNameInTheGuideIsOneTheProgramShows)
{
    // names the program shows in every language: mail systems, fixed captions, the tray's scan menu,
    // the dithering methods
    const QSet<QString> fixed{
        "GroupWise",   "Gmail",           "Exchange", "SMTP",   "TCP/IP", "SSL/TLS", "Office 365 Exchange Online",
        "Scan Engine", "Floyd-Steinberg", "Burkes",   "Stucki", "Jarvis", "Sierra",  "Matrix 4x4",
        "Matrix 8x8"};
    const QString action = ShellExtensions::SendAsFaxAction(ShellExtensions::SendAsFaxActionFileNames().first(),
                                                            QStringLiteral("/usr/bin/quorvane-send"), {});
    const struct
    {
        const char *guide, *language, *actionNameKey;
    } cases[] = {{"data/doc/userguide_en.html", "data/Languages/English.lgx", "\nName="},
                 {"data/doc/userguide_de.html", "data/Languages/Deutsch.lgx", "\nName[de]="}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.guide);
        const QMap<int, QString> texts = languageTexts(qvtest::sourcePath(c.language));
        QSet<QString> known = fixed;
        for (const QString &text : texts)
            known << text;
        const qsizetype key = action.indexOf(QLatin1String(c.actionNameKey)) + qsizetype(strlen(c.actionNameKey));
        known << action.mid(key, action.indexOf(u'\n', key) - key);
        const QStringList names = boldNames(qvtest::sourcePath(c.guide));
        EXPECT_GT(names.size(), 50);
        for (const QString &name : names)
            EXPECT_TRUE(known.contains(name)) << name.toStdString();
        // what a user looks for: the profile row, printing's choices, the scan folder's page and
        // its start box, the account's and the server's first fields, the tray's journal items
        for (const int number : {20049, 20018, 20019, 20021, 20058, 20057, 20059, 20060, 446, 90567, 433, 434, 80})
            EXPECT_TRUE(names.contains(texts.value(number))) << number << " " << texts.value(number).toStdString();
    }
}

} // namespace
