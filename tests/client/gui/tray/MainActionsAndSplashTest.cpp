/*
 * Checks the tray's main actions window and the start splash as the user meets them: fixed sizes,
 * captions by text id, a rounded mask, and buttons that each emit one request and hide the window.
 * Both forms take their IsIP and splash-setting access as callbacks, so most tests pass lambdas;
 * the last test builds them with default constructors against a sandboxed settings store. The
 * splash's centring is checked through its static helper, and its fading by polling opacity and
 * then visibility.
 */
#include "client/gui/tray/MainActionsForm.h"
#include "client/gui/tray/Splash.h"
#include "client/gui/widgets/FaxBitBtn.h"
#include "commons_clients/forms/FormTexts.h"
#include "commons_clients/settings/Settings.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "tests/common/TestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Stands in for the language texts: id 84 becomes "<84>", so a caption shows which text id it was
// taken from.
QString numbered(int n) { return QStringLiteral("<%1>").arg(n); }

TEST(MainActionsForm, LooksAsDesigned)
{
    // For the rest of this test the form texts come from numbered, so the button captions below
    // are the bracketed ids.
    TScopedFormTexts texts(numbered);
    TMainActionsForm form(nullptr, [] { return true; });
    EXPECT_EQ(form.size(), QSize(285, 138));
    EXPECT_EQ(form.windowTitle(), "Quorvane Client");
    EXPECT_EQ(form.LogoLabel()->text(), "Quorvane");
    EXPECT_EQ(form.BtnNewFax()->text(), "<84>");
    EXPECT_EQ(form.BtnFaxJournal()->text(), "<166>");
    EXPECT_EQ(form.BtnPending()->text(), "<20056>");
    for (TFaxBitBtn *b : {form.BtnNewFax(), form.BtnFaxJournal(), form.BtnPending()}) {
        EXPECT_EQ(b->size(), QSize(84, 75));
        EXPECT_EQ(b->Layout(), blGlyphTop);
        EXPECT_FALSE(b->PNGImage1().isNull()) << b->objectName().toStdString();
    }
    // (0,0) lies outside the mask, while (142,69), about the middle of the 285x138 window, lies
    // inside it.
    EXPECT_FALSE(form.mask().contains(QPoint(0, 0))); // rounded corners
    EXPECT_TRUE(form.mask().contains(QPoint(142, 69)));
}

// The buttons have a fixed size: every caption of every language shows whole inside its button
// (the German "Ausstehende Faxe" was cut at both ends).
TEST(MainActionsForm, EveryCaptionShowsWholeInEveryLanguage)
{
    for (const char *language : {"Deutsch", "English"}) {
        SCOPED_TRACE(language);
        // Real language files from the build's bin/Languages; a failed load ends the whole test,
        // not just this language.
        ASSERT_TRUE(LoadLanguage(language, qvtest::binaryPath("bin/Languages")));
        TMainActionsForm form(nullptr, [] { return true; });
        for (TFaxBitBtn *b : {form.BtnNewFax(), form.BtnFaxJournal(), form.BtnPending()}) {
            ASSERT_FALSE(b->text().isEmpty());
            const QRect content = b->ContentRect();
            // The text rectangle the button lays out for its content area must lie wholly inside
            // that area; on failure both rectangles are printed as width x height + x + y.
            const QRect text = b->ContentLayout(content).text;
            EXPECT_TRUE(content.contains(text))
                << b->text().toStdString() << ": " << text.width() << "x" << text.height() << "+" << text.x() << "+"
                << text.y() << " in " << content.width() << "x" << content.height() << "+" << content.x() << "+"
                << content.y();
        }
    }
}

TEST(MainActionsForm, JournalButtonsOnlyWithIsIP)
{
    for (bool isIP : {false, true}) {
        // The callback is the IsIP source; enabling is checked after show(), since the settings
        // test below shows the state is read again on each show.
        TMainActionsForm form(nullptr, [isIP] { return isIP; });
        form.show();
        EXPECT_TRUE(form.BtnNewFax()->isEnabled());
        EXPECT_EQ(form.BtnFaxJournal()->isEnabled(), isIP);
        EXPECT_EQ(form.BtnPending()->isEnabled(), isIP);
    }
}

TEST(MainActionsForm, ButtonsAskForTheirActionAndHideTheWindow)
{
    TMainActionsForm form(nullptr, [] { return true; });
    QSignalSpy newFax(&form, &TMainActionsForm::NewFaxRequested);
    QSignalSpy journal(&form, &TMainActionsForm::JournalRequested);
    QSignalSpy pending(&form, &TMainActionsForm::PendingRequested);
    // Pairs each action button with the spy on the signal it must emit.
    const struct
    {
        TFaxBitBtn *button;
        QSignalSpy *spy;
    } cases[] = {{form.BtnNewFax(), &newFax}, {form.BtnFaxJournal(), &journal}, {form.BtnPending(), &pending}};
    for (const auto &c : cases) {
        form.show();
        // (40,30) lies inside the 84x75 button; the form is shown again at the start of each case
        // because the click hides it.
        QTest::mouseClick(c.button, Qt::LeftButton, {}, QPoint(40, 30));
        EXPECT_EQ(c.spy->count(), 1) << c.button->objectName().toStdString();
        EXPECT_FALSE(form.isVisible());
    }
    form.show();
    QTest::mouseClick(form.BtnClose(), Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
    form.show();
    // Besides hiding, the refused close adds no action signal, which the total of 3 below
    // confirms.
    EXPECT_FALSE(form.close()); // closing only hides
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(newFax.count() + journal.count() + pending.count(), 3);
}

TEST(MainActionsForm, DraggingSnapsToTheWorkAreaEdge)
{
    TMainActionsForm form(nullptr, [] { return false; });
    // A 1280x984 work area whose left edge is at x = 0.
    form.SetWorkAreaProvider([] { return QRect(0, 0, 1280, 984); });
    form.move(300, 300);
    form.show();
    const QPoint grip(150, 20); // on the background
    QTest::mousePress(&form, Qt::LeftButton, {}, grip);
    // Drag so that the left edge would be 7 px from the work area's left edge.
    const QPoint target = grip + QPoint(7, 300) - form.pos();
    QTest::mouseMove(&form, target);
    QTest::mouseRelease(&form, Qt::LeftButton, {}, target);
    // 7 px from the edge is close enough to snap, so the left edge lands on 0 while the top stays
    // 300.
    EXPECT_EQ(form.pos(), QPoint(0, 300));
}

TEST(Splash, SizeTextsAndPosition)
{
    TScopedFormTexts texts(numbered);
    TSplash splash(nullptr, [](bool) {});
    EXPECT_EQ(splash.size(), QSize(572, 366));
    EXPECT_EQ(splash.DontShowSplashCheckBox()->text(), "<243>");
    EXPECT_TRUE(splash.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(splash.isVisible());
    // Centre in the area: ((1280-572)/2, (1024-366)/2) = (354,329); on the next line the halves
    // (396.5,200.5) are cut down to (396,200).
    EXPECT_EQ(TSplash::CentredPosition(QRect(0, 0, 1280, 1024), QSize(572, 366)), QPoint(354, 329));
    EXPECT_EQ(TSplash::CentredPosition(QRect(0, 0, 1365, 767), QSize(572, 366)), QPoint(396, 200)); // 396.5, 200.5
}

TEST(Splash, CheckBoxWritesTheSettingAtOnce)
{
    QList<bool> written;
    // The callback records each value written for the setting instead of storing it.
    TSplash splash(nullptr, [&](bool value) { written << value; });
    splash.show();
    QTest::mouseClick(splash.DontShowSplashCheckBox(), Qt::LeftButton, {}, QPoint(6, 11));
    ASSERT_EQ(written, QList<bool>({false})); // ticked: the splash is no longer shown
    QTest::mouseClick(splash.DontShowSplashCheckBox(), Qt::LeftButton, {}, QPoint(6, 11));
    EXPECT_EQ(written, QList<bool>({false, true}));
}

TEST(Splash, FadesInAndOut)
{
    TSplash splash(nullptr, [](bool) {});
    splash.ShowSplash();
    EXPECT_TRUE(splash.isVisible());
    // Polls up to 5000 ms for the fade-in to reach full opacity before the fade-out starts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return splash.windowOpacity() >= 1.0; }, 5000));
    splash.FadeOutAndClose();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !splash.isVisible(); }, 5000));
}

} // namespace

namespace {

TEST(SettingsOfTheStartWindows, SplashBoxAndIsIPGoThroughTheSettingsStore)
{
    qvtest::Sandbox sandbox;
    {
        TSplash splash;
        splash.show();
        // In a fresh sandbox the splash setting starts on.
        EXPECT_TRUE(GetSplash());
        QTest::mouseClick(splash.DontShowSplashCheckBox(), Qt::LeftButton, {}, QPoint(6, 11));
        EXPECT_FALSE(GetSplash()); // stored at once: the next start shows no splash
    }
    // The journal button follows the stored IsIP on each show: hiding, changing the setting and
    // showing again flips it.
    SetIsIP(true);
    TMainActionsForm form;
    form.show();
    EXPECT_TRUE(form.BtnFaxJournal()->isEnabled());
    form.hide();
    SetIsIP(false);
    form.show();
    EXPECT_FALSE(form.BtnFaxJournal()->isEnabled());
}

} // namespace
