/*
 * Checks that InDoubtNotice writes its caption, text and scan log line in the language loaded for
 * the program, including its date format and the button names, even while the system's default
 * locale is French. Each language is loaded from the program's language files, and English is
 * loaded again at the end for the tests that follow.
 */
#include "client/compose/InDoubtNotice.h"

#include "commons_clients/texts/LanguageTexts.h"
#include "tests/client/common/EnglishTexts.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

// The system's locale for the test's length: the notice must not follow it.
struct ScopedDefaultLocale
{
    // m_saved is default-constructed before this body runs, so it holds the default locale in
    // force before setDefault replaces it.
    explicit ScopedDefaultLocale(const QLocale &locale) { QLocale::setDefault(locale); }
    ~ScopedDefaultLocale() { QLocale::setDefault(m_saved); }
    QLocale m_saved;
};

} // namespace

TEST(InDoubtNotice, AWarningInTheProgramsLanguageThatSaysHowToCheckAndWhichButtonDoesWhat)
{
    const ScopedDefaultLocale french(QLocale(QLocale::French, QLocale::France));
    const QDateTime since(QDate(2026, 12, 17), QTime(17, 5));
    const struct
    {
        const char *language;
        // The date, the journal wording and both quoted button names must each appear in the text;
        // the quotes differ by language.
        const char *caption, *date, *journal, *sendButton, *discardButton;
    } cases[] = {
        {"English", "Warning", "12/17/26", "fax server's journal", "\"Send\"", "\"Discard\""},
        {"Deutsch", "Warnung", "17.12.26", "Journal des Faxservers", "„Senden“", "„Verwerfen“"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        ASSERT_TRUE(LoadLanguage(c.language, qvtest::binaryPath("bin/Languages")));
        EXPECT_EQ(InDoubtNotice::Caption(), QString::fromUtf8(c.caption));
        const QString text = InDoubtNotice::Text(since);
        for (const char *part : {c.date, c.journal, c.sendButton, c.discardButton})
            EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part << " in " << text.toStdString();
        // neither the system's month names nor words a person does not use
        EXPECT_FALSE(text.contains(QStringLiteral("déc."))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("its end"), Qt::CaseInsensitive));
        EXPECT_FALSE(text.contains(QStringLiteral("Sein Ende")));
        // The log line must carry the same short date and end with the scanned file's path.
        const QString logLine = InDoubtNotice::ScanLogLine(since, QStringLiteral("/scans/a.pdf"));
        EXPECT_TRUE(logLine.contains(QString::fromUtf8(c.date)) && logLine.endsWith(QStringLiteral("/scans/a.pdf")))
            << logLine.toStdString();
    }
    // Loads the English texts again so later tests do not run in the last language loaded.
    ASSERT_TRUE(LoadEnglishTexts());
}
