#include "client/compose/KeptFaxStore.h"

#include "tests/common/TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

TEST(KeptFaxStoreTest, AKeptFaxNamesOnlyDocumentsOfItsOwnFolder)
{
    qvtest::Sandbox sandbox;
    const QString folder = sandbox.path("KeptFaxes/fax-1");
    ASSERT_TRUE(QDir().mkpath(folder));
    const TKeptFaxStore store(sandbox.path("KeptFaxes"));
    const struct
    {
        const char *pages;
        bool loads;
    } cases[] = {
        {R"(["pages/Offer.pdf", "Letter.pdf"])", true},
        {R"([":Offer.pdf"])", true}, // a resource's name for Qt, a file's name here
        {R"(["pages/../../x.pdf"])", false},
        {R"(["/etc/passwd"])", false},
        {R"([".hidden"])", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pages);
        ASSERT_TRUE(qvtest::writeFile(QDir(folder).filePath("fax.json"),
                                      QByteArray(R"({"subject": "Offer", "pages": )") + c.pages + "}"));
        TKeptFax fax;
        ASSERT_EQ(store.Load("fax-1", fax), c.loads);
        for (const QString &page : fax.pages)
            EXPECT_TRUE(QDir::cleanPath(page).startsWith(folder + "/")) << page.toStdString();
    }
}
