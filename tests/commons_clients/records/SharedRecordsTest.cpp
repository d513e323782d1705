/*
 * Checks small shared records: how TErrorObject's setters move its error level, that a copied
 * TMailObject owns its own attachment list, and, at compile time, that the enum ordinals kept in
 * settings keep their values.
 */
#include "commons_clients/records/ErrorObject.h"
#include "commons_clients/records/MailObject.h"
#include "commons_clients/records/SharedTypes.h"

#include <gtest/gtest.h>

// Setting a message or a non-zero id raises the level to critical, while an empty message or id 0
// leaves it alone. SetErrorLevel sets the level outright, so it takes critical down to warning
// without touching the message.
TEST(ErrorObject, SettersRaiseLevelButNeverLowerIt)
{
    TErrorObject e;
    EXPECT_EQ(e.FErrorLevel, elNoError);
    e.SetErrorMessage("failed");
    EXPECT_EQ(e.FErrorLevel, elCritical);
    e.SetErrorLevel(elWarning);
    EXPECT_EQ(e.FErrorLevel, elWarning);
    EXPECT_EQ(e.FErrorMessage, "failed");
    e.SetErrorId(0);
    e.SetErrorMessage(QString());
    EXPECT_EQ(e.FErrorLevel, elWarning);
    e.SetErrorId(7);
    EXPECT_EQ(e.FErrorLevel, elCritical);
    EXPECT_EQ(e.FErrorId, 7);
}

TEST(MailObject, CopyCarriesItsOwnAttachmentList)
{
    TMailObject a;
    a.Attachments << "/tmp/a.tif";
    TMailObject b = a;
    b.Attachments << "/tmp/b.tif";
    EXPECT_EQ(a.Attachments.size(), 1);
    EXPECT_EQ(b.Attachments.size(), 2);
}

// Ordinals are stored in settings (AccountType, PrinterType, SendQualitaet) and must not move.
static_assert(elNoError == 0 && elCritical == 1 && elError == 2 && elWarning == 3);
static_assert(GWConnection == 0 && GMailConnection == 1 && ExchangeConnection == 2 && SMTPConnection == 3);
static_assert(pkBlackIcePrinter == 0 && pkPDFCreatorPrinter == 1 && pkCommonTIFFPrinter == 2 && pkUnknown == 3);
static_assert(LowPrintQuality == 0 && HighPrintQuality == 1);

TEST(ErrorObject, FreshRecordIsEmpty)
{
    const TErrorObject e;
    EXPECT_EQ(e.FErrorId, 0);
    EXPECT_EQ(e.FErrorLevel, elNoError);
    EXPECT_TRUE(e.FErrorMessage.isEmpty());
}
