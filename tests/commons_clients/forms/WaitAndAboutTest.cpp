/*
 * Tests the wait form and the about box. Wait forms are made with CreateWaitForm, shown with
 * ShowForm and released with CloseWaitForm, after which the caller's QPointer is null. A time-out
 * switches the text and makes a click close the form with a warning sent through the dialog
 * presenter. The about box reads its version through an injected function and shows it as
 * major.minor and build. It fills the year into a language-text notice and hands its link to an
 * injected opener.
 */
#include "commons_clients/forms/FormTexts.h"
#include "commons_clients/forms/WInfo.h"
#include "commons_clients/forms/WaitForm.h"
#include "tests/common/FakeDialogPresenter.h"

#include <QDate>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Shows each text number as <n>, so expected texts reveal which number the form used.
QString numbered(int n) { return QStringLiteral("<%1>").arg(n); }

TEST(WaitForm, CreationTextAndGivenText)
{
    TScopedFormTexts texts(numbered);
    QPointer<TWaitForm> plain = CreateWaitForm(nullptr, QString());
    // An empty text falls back to text 303.
    EXPECT_EQ(plain->Text(), "<303>");
    EXPECT_EQ(plain->size(), QSize(238, 136));
    EXPECT_FALSE(IsWaitFormShowing(plain));
    QPointer<TWaitForm> given = CreateWaitForm(nullptr, "Loading address books");
    EXPECT_EQ(given->Text(), "Loading address books");
    CloseWaitForm(plain);
    CloseWaitForm(given);
    EXPECT_TRUE(plain.isNull());
    // Closing again with the now-null pointer must do nothing.
    CloseWaitForm(plain); // already empty: nothing happens
}

TEST(WaitForm, WithoutTimeOutTheTextStaysAndClicksAreIgnored)
{
    qvtest::FakeDialogPresenter fake;
    TScopedDialogPresenter scoped(&fake);
    TScopedFormTexts texts(numbered);
    QPointer<TWaitForm> form = CreateWaitForm(nullptr, "Connecting");
    // A time-out of 0 means no timer runs, the wait cursor stays, and clicks neither close the
    // form nor raise a message.
    form->ShowForm(0);
    EXPECT_TRUE(IsWaitFormShowing(form));
    EXPECT_FALSE(form->TimerActive());
    EXPECT_EQ(form->cursor().shape(), Qt::WaitCursor);
    QTest::mouseClick(form, Qt::LeftButton, {}, QPoint(100, 60));
    EXPECT_TRUE(IsWaitFormShowing(form));
    EXPECT_EQ(form->Text(), "Connecting");
    EXPECT_TRUE(fake.shown.isEmpty());
    // Rounded corners.
    EXPECT_FALSE(form->mask().contains(QPoint(0, 0)));
    CloseWaitForm(form);
}

TEST(WaitForm, TimeOutChangesTheTextAndAClickClosesWithAWarning)
{
    qvtest::FakeDialogPresenter fake;
    TScopedDialogPresenter scoped(&fake);
    TScopedFormTexts texts(numbered);
    QPointer<TWaitForm> form = CreateWaitForm(nullptr, "Waiting for the client");
    // With a time-out of 1 the timer runs. The test waits up to 10 seconds for the form to accept
    // clicks, after which text 126 has replaced the given text and the wait cursor is gone.
    form->ShowForm(1);
    EXPECT_TRUE(form->TimerActive());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->ClickActivated(); }, 10000));
    EXPECT_EQ(form->Text(), "<126>");
    EXPECT_FALSE(form->TimerActive());
    EXPECT_NE(form->cursor().shape(), Qt::WaitCursor);

    // The click sends a system warning with text 127 through the presenter and hides the form.
    QTest::mouseClick(form, Qt::LeftButton, {}, QPoint(100, 100)); // on the text
    ASSERT_EQ(fake.shown.size(), 1);
    EXPECT_EQ(fake.shown[0].kind, "system");
    EXPECT_EQ(fake.shown[0].caption, "Warning");
    EXPECT_EQ(fake.shown[0].text, "<127>");
    EXPECT_EQ(fake.shown[0].icon, TMessageIcon::Warning);
    EXPECT_FALSE(IsWaitFormShowing(form));
    CloseWaitForm(form);
}

TEST(AboutBox, VersionLabelShowsMajorMinorAndRelease)
{
    TWInfo box(nullptr, [](TFileVersion &v) { return TWInfo::ParseVersion("6.1.26.0", v); });
    EXPECT_EQ(box.VersionText(), "Version 6.1 (Build 26)");
    EXPECT_EQ(box.size(), QSize(394, 199));
    EXPECT_TRUE(box.NoticeText().contains(QDate::currentDate().toString("yyyy")));
}

// The maker's notice is a language text, with the year and the maker's name filled in.
TEST(AboutBox, NoticeFollowsTheLanguage)
{
    const QString year = QDate::currentDate().toString("yyyy");
    const struct
    {
        QString text; // of the language file
        QString shown;
    } cases[] = {
        {"\u00a9 %s %s. Alle Rechte vorbehalten.", "\u00a9 " + year + " Dravik. Alle Rechte vorbehalten."},
        {"", "\u00a9 " + year + " Dravik. All rights reserved."},
    };
    for (const auto &c : cases) {
        // Only text 90780 is answered. An empty text makes the box fall back to its English
        // notice, and the two %s take the year and then the maker's name.
        TScopedFormTexts texts([&](int n) { return n == 90780 ? c.text : QString(); });
        TWInfo box(nullptr, [](TFileVersion &) { return false; });
        EXPECT_EQ(box.NoticeText(), c.shown);
    }
}

TEST(AboutBox, UnreadableVersionLeavesTheLabelAsDesigned)
{
    TWInfo box(nullptr, [](TFileVersion &) { return false; });
    EXPECT_EQ(box.VersionText(), "Version");
    TFileVersion v;
    // Rejected are an empty string, a non-numeric part and five parts; two parts are accepted,
    // with build 0.
    EXPECT_FALSE(TWInfo::ParseVersion("", v));
    EXPECT_FALSE(TWInfo::ParseVersion("6.x", v));
    EXPECT_FALSE(TWInfo::ParseVersion("1.2.3.4.5", v));
    ASSERT_TRUE(TWInfo::ParseVersion("6.1", v));
    EXPECT_EQ(TWInfo::FormatVersion(v), "Version 6.1 (Build 0)");
}

TEST(AboutBox, EnterAndTheCloseButtonCloseItAndTheLinkOpensTheSite)
{
    QUrl opened;
    TWInfo box(nullptr, {}, [&](const QUrl &url) { opened = url; });
    box.show();
    // Escape is ignored while Return accepts the box.
    QTest::keyClick(&box, Qt::Key_Escape);
    EXPECT_TRUE(box.isVisible());
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.result(), QDialog::Accepted);

    box.show();
    QTest::mouseClick(box.CloseButton(), Qt::LeftButton);
    EXPECT_FALSE(box.isVisible());

    QTest::mouseClick(box.LinkLabel(), Qt::LeftButton, {}, QPoint(5, 5));
    // The link click goes to the injected opener with the URL from WebSite().
    EXPECT_EQ(opened, TWInfo::WebSite());
}

TEST(AboutBox, ShownModallyThroughThePresenter)
{
    qvtest::FakeDialogPresenter fake;
    TScopedDialogPresenter scoped(&fake);
    TWInfo box;
    ShowModal(&box);
    ASSERT_EQ(fake.shown.size(), 1);
    // ShowModal passes the box to the presenter, which records it under its class name.
    EXPECT_EQ(fake.shown[0].dialogName, "TWInfo");
}

} // namespace
