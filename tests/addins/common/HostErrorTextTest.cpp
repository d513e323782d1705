/*
 * Checks that HostErrorText turns the connection failure reason of a THostError into the loaded
 * language's text, and passes other messages through. Each table row names a language, an error
 * built from a message and a reason, and the expected text. The language is loaded for each row,
 * so English and Deutsch rows can follow one another. An error without a reason keeps its message,
 * and a std::runtime_error shows its own text. The language is unloaded at the end.
 */
#include "addins/common/AddinHost.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "platform/office/ConnectionPoint.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

// Failures of the connection to Writer reach the user in the user's language, from both language
// files; the host's own messages are shown as they are.
TEST(HostErrorText, ConnectionFailuresSpeakTheUsersLanguage)
{
    // The German rows show that the reason, not the English message, decides the text; the last
    // row has no reason and keeps its message.
    const struct
    {
        const char *language;
        THostError error;
        const char *text;
    } table[] = {
        {"English", THostError("The document was closed in Writer", THostError::DocumentClosed),
         "The document was closed in Writer"},
        {"English", THostError("time-out", THostError::NoAnswer), "Writer did not answer in time (time-out)."},
        {"English", THostError("the connection was closed", THostError::Ended),
         "Writer has ended: the connection to it was closed."},
        {"English", THostError("Broken pipe", THostError::Broken), "The connection to Writer broke off (broken pipe)."},
        {"English", THostError("gone", THostError::Disconnected), "Writer is no longer connected"},
        {"Deutsch", THostError("The document was closed in Writer", THostError::DocumentClosed),
         "Das Dokument wurde in Writer geschlossen"},
        {"Deutsch", THostError("time-out", THostError::NoAnswer),
         "Writer hat nicht rechtzeitig geantwortet (Zeitüberschreitung)."},
        {"Deutsch", THostError("the connection was closed", THostError::Ended),
         "Writer wurde beendet: die Verbindung zu Writer wurde geschlossen."},
        {"Deutsch", THostError("Broken pipe", THostError::Broken),
         "Die Verbindung zu Writer ist abgebrochen (unterbrochene Leitung)."},
        {"Deutsch", THostError("gone", THostError::Disconnected), "Writer ist nicht mehr verbunden"},
        {"Deutsch", THostError("No record 7"), "No record 7"},
    };
    for (const auto &row : table) {
        ASSERT_TRUE(LoadLanguage(row.language, qvtest::sourcePath("data/Languages")));
        EXPECT_EQ(HostErrorText(row.error), QString::fromUtf8(row.text)) << row.language << " " << row.text;
    }
    // Checked while Deutsch is still loaded from the last row.
    EXPECT_EQ(HostErrorText(std::runtime_error("plain")), "plain");
    UnloadLanguage();
}
