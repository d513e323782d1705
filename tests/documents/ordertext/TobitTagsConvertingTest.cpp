/*
 * Tests for TTobitTagsConverting, which takes lines of "@@TAG value@@" in another tag set and
 * emits this program's @@ commands through ourTagsData. The current time comes from an injected
 * clock, so relative send times are deterministic. When any known tag is found, the output ends
 * with one "@@fn ...@@" line holding the collected numbers and an "@@ip@@" line; otherwise it is
 * empty. The last test feeds the output to TFaxFieldProcessor to show that each emitted line
 * parses as a command.
 */
#include "documents/ordertext/TobitTagsConverting.h"
#include "documents/ordertext/FaxFieldProcessor.h"

#include <gtest/gtest.h>

namespace {

// Fixed clock at 23:00, so "+90" minutes crosses midnight to 00:30.
const QDateTime kNow(QDate(2026, 12, 14), QTime(23, 0));

QStringList Convert(const QStringList &lines, bool *known = nullptr)
{
    TTobitTagsConverting converter(lines, [] { return kNow; });
    if (known)
        *known = converter.IsFoundAnyKnownTags();
    return converter.ourTagsData();
}

} // namespace

TEST(TobitTagsConverting, Conversions)
{
    struct Case
    {
        const char *name;
        QStringList input;
        QStringList output;
        bool known;
    };
    // Numbers from NUMMER, AN, NRL and NUMMERNLISTE join with ";". A value is quoted when it holds
    // a space, a semicolon or a quote, with inner quotes doubled. Bad or unknown values emit
    // nothing but still count as known tags. Of the three resolution tags only two give a qu line.
    const Case cases[] = {
        {"numbers and subject",
         {"@@NUMMER 0301234567@@", "@@NUMMER 0407654321@@", "@@BETREFF Offer@@"},
         {"@@su Offer@@", "@@fn 0301234567;0407654321@@", "@@ip@@"},
         true},
        {"no tag lines", {"Dear Sir,", "NUMMER 030", ""}, {}, false},
        {"unknown tags only", {"@@FOO bar@@", "@@@@"}, {}, false},
        {"EILIG ignores its value", {"@@EILIG nein@@"}, {"@@si@@", "@@fn @@", "@@ip@@"}, true},
        {"tag without value", {"@@ELG@@"}, {"@@si@@", "@@fn @@", "@@ip@@"}, true},
        {"WARTEN Nein is known but silent", {"@@WARTEN Nein@@"}, {"@@fn @@", "@@ip@@"}, true},
        {"WARTEN Ja holds", {"@@wrt ja@@"}, {"@@sd hold@@", "@@fn @@", "@@ip@@"}, true},
        {"TERMIN in minutes", {"@@TERMIN +90@@"}, {"@@sd 20261215;00:30@@", "@@fn @@", "@@ip@@"}, true},
        {"TERMIN plus without number", {"@@TRM +abc@@"}, {"@@sd 20261214;23:00@@", "@@fn @@", "@@ip@@"}, true},
        {"TERMIN date", {"@@TERMIN 24.12.2030 18:00@@"}, {"@@sd 20301224;18:00@@", "@@fn @@", "@@ip@@"}, true},
        {"bad TERMIN is skipped",
         {"@@TERMIN tomorrow@@", "@@TERMIN 31.02.2030 18:00@@", "@@NMR 1@@"},
         {"@@fn 1@@", "@@ip@@"},
         true},
        {"resolution",
         {"@@AUFLOSUNG HOCH@@", "@@afl normal@@", "@@AFL fein@@"},
         {"@@qu high@@", "@@qu low@@", "@@fn @@", "@@ip@@"},
         true},
        {"MELDUNG 0", {"@@MELDUNG 0@@"}, {"@@ns -@@", "@@nsc -@@", "@@ne -@@", "@@fn @@", "@@ip@@"}, true},
        {"MELDUNG 2", {"@@MSG 2@@"}, {"@@ns +@@", "@@ne -@@", "@@fn @@", "@@ip@@"}, true},
        {"MELDUNG 3", {"@@MELDUNG 3@@"}, {"@@ns -@@", "@@nsc -@@", "@@ne +@@", "@@fn @@", "@@ip@@"}, true},
        {"MELDUNG 4", {"@@MELDUNG 4@@"}, {"@@ns +@@", "@@ne +@@", "@@fn @@", "@@ip@@"}, true},
        {"MELDUNG other", {"@@MELDUNG 5@@", "@@MELDUNG x@@"}, {"@@fn @@", "@@ip@@"}, true},
        {"sender and CSID",
         {"  @@von Anna Berg @@  ", "@@CSID +49 30 1@@"},
         {"@@sn Anna Berg@@", "@@sf +49 30 1@@", "@@fn @@", "@@ip@@"},
         true},
        {"quoted numbers",
         {"@@NUMMER 030 1234@@", "@@AN 040;5@@", "@@NRL say \"hi\"@@", "@@NUMMERNLISTE 089@@"},
         {"@@fn \"030 1234\";\"040;5\";\"say \"\"hi\"\"\";089@@", "@@ip@@"},
         true},
        {"value ends at @@", {"@@SUBJECT Offer@@ trailing text"}, {"@@su Offer@@", "@@fn @@", "@@ip@@"}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at the opposite of the expected value, so the check cannot pass unless the
        // converter actually reports.
        bool known = !c.known;
        EXPECT_EQ(Convert(c.input, &known), c.output);
        EXPECT_EQ(known, c.known);
    }
}

TEST(TobitTagsConverting, OutputReadsBackAsFaxFields)
{
    const QStringList lines = Convert({"@@NUMMER 0301234567@@", "@@BETREFF Offer@@", "@@AUFLOSUNG HOCH@@",
                                       "@@MELDUNG 4@@", "@@TERMIN 24.12.2030 18:00@@", "@@WARTEN Ja@@"});
    TFaxFieldProcessor processor;
    // Every emitted line counts as a command, so the count equals the number of lines.
    EXPECT_EQ(processor.ParseFaxFields(lines.join("\r\n")), lines.size());
    const TFaxFields &f = processor.FaxFields[0];
    EXPECT_EQ(f.Faxnumbers, "0301234567");
    EXPECT_EQ(f.Subject, "Offer");
    EXPECT_EQ(f.SendQuality, 1);
    EXPECT_EQ(f.SendNotification, 1);
    // MELDUNG 4 becomes both "ns +" and "ne +", each decoded as 1.
    EXPECT_EQ(f.ErrorNotification, 1);
    EXPECT_EQ(f.SendDelayDate, QDate(2030, 12, 24));
    EXPECT_TRUE(f.SendDelayDateTime);
    // The WARTEN hold does not clear the date set by TERMIN; both survive.
    EXPECT_TRUE(f.Pending);
}
