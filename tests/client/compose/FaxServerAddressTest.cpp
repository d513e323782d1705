/*
 * Checks how TFaxServerAddress, built from a connection type, the configured fax server address
 * and a long format flag, turns typed fax numbers into a recipient address. A table covers the
 * <TO> placeholder, quoting and escaping, display names and angle brackets typed in the numbers; a
 * second test bounds the long form by kMaxLongAddressLength.
 */
#include "client/faxserver/FaxServerAddress.h"

#include <gtest/gtest.h>

TEST(FaxServerAddress, PutsTheNumbersIntoTheAddress)
{
    // Going by the table, <TO> is replaced by the numbers, which are quoted only when they hold
    // spaces or semicolons, with quotes and backslashes escaped. Without <TO>, an Exchange
    // connection puts the numbers in a quoted display name in front of the address, while a GW
    // connection does so only in the long format.
    const struct
    {
        TTypeOfConnection connection;
        const char *server;
        bool longFormat;
        const char *typed;
        // Angle brackets typed around a number become square brackets inside the quotes for SMTP
        // and GMail. For Exchange, the quotes and comma of a typed name are dropped and its angle
        // brackets kept.
        const char *expected;
    } cases[] = {
        {GWConnection, "<TO>@fax.example", false, "030 123; 040 456", "\"030 123; 040 456\"@fax.example"},
        {SMTPConnection, "<TO>@fax.example", false, "030 123", "\"030 123\"@fax.example"},
        {SMTPConnection, "<TO>@fax.example", false, "0301234", "0301234@fax.example"},
        {SMTPConnection, "<TO>@fax.example", false, "+49-30/1234", "+49-30/1234@fax.example"},
        {SMTPConnection, "<TO>@fax.example", false, "030 \"1\" \\2", "\"030 \\\"1\\\" \\\\2\"@fax.example"},
        {SMTPConnection, "Fax <TO>", false, "030 123", "Fax 030 123"},
        {ExchangeConnection, "fax@srv.example", false, "030 123; 040 456", "\"030 123; 040 456\" <fax@srv.example>"},
        {GWConnection, "fax@srv.example", false, "030 123; 040 456", "fax@srv.example"},
        {GWConnection, "fax@srv.example", true, "030 1", "\"030 1\" <fax@srv.example>"},
        {GWConnection, "FAXSERVER", false, "030 1", "FAXSERVER"},
        {SMTPConnection, "fax@srv.example", false, "Smith <030 123>", "\"Smith [030 123]\" <fax@srv.example>"},
        {GMailConnection, "<TO>@fax.example", false, "Smith <030 1>; 040 2", "\"Smith [030 1]; 040 2\"@fax.example"},
        {ExchangeConnection, "fax@srv.example", false, "\"Doe, J\" <030 1>", "\"Doe J <030 1>\" <fax@srv.example>"},
    };
    for (const auto &c : cases) {
        const TFaxServerAddress address(c.connection, QString::fromLatin1(c.server), c.longFormat);
        EXPECT_EQ(address.GetFaxServerRecipient(QString::fromLatin1(c.typed)), QString::fromLatin1(c.expected))
            << c.server << " / " << c.typed;
    }
}

// Forty numbers of 10 characters each, joined by "; ", are far longer than the bound, so the
// display name must hold only a leading run of them.
TEST(FaxServerAddress, LongFormStopsBeforeThePieceThatExceeds250Characters)
{
    const TFaxServerAddress address(ExchangeConnection, "fax@srv.example", false);
    QStringList numbers;
    for (int i = 0; i < 40; ++i)
        numbers << QStringLiteral("030 %1").arg(100000 + i);
    const QString result = address.GetFaxServerRecipient(numbers.join("; "));
    EXPECT_LE(result.size(), TFaxServerAddress::kMaxLongAddressLength);
    EXPECT_TRUE(result.endsWith("\" <fax@srv.example>"));
    const QString displayName = result.section(u'"', 1, 1);
    const QStringList taken = displayName.split("; ");
    // The numbers taken must be the first ones in order, with none skipped or reordered.
    EXPECT_EQ(taken, numbers.mid(0, taken.size()));
    // one more piece would have crossed the bound
    EXPECT_GT(result.size() + 2 + numbers[taken.size()].size(), TFaxServerAddress::kMaxLongAddressLength);
}
