/*
 * A message or a nonzero id lifts a TErrorObject's level to critical, SetErrorLevel may set a
 * lower one, and a zero id or a null message leaves the level as it is. A copied TMailObject gets
 * an attachment list of its own.
 */
#include "ErrorObject.h"
#include "MailObject.h"

#include <gtest/gtest.h>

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
