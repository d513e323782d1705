/*
 * Loads the English and German language files and opens the client's windows (compose, settings,
 * journals, pickers, about box) against test fakes. It checks that no visible text is an English
 * file text where the German file has a different text for the same number. languageNumbers
 * indexes each file by text, normalised strips accelerators and trailing marks, visibleTexts
 * gathers what a user reads, and englishLeftIn combines the three. Other tests switch language
 * while windows are open and compare controlStates snapshots taken before and after the switch.
 * They also inspect the attach dialog through documentDialogOf and check that the settings window
 * keeps one size with no cut texts.
 */
#include "client/core/FaxClientController.h"
#include "client/faxserver/FaxServerEnvironment.h"
#include "client/gui/compose/FaxForm.h"
#include "client/gui/compose/RichTextEditor.h"
#include "client/gui/journal/JournalForm.h"
#include "client/gui/journal/frmFaxDetailedJournal.h"
#include "client/gui/pickers/RecipientsListFormular.h"
#include "client/gui/pickers/frmAddressBookMessages.h"
#include "client/gui/pickers/frmFaxEmpfaenger.h"
#include "client/gui/settings/ConfigForm.h"
#include "client/gui/tray/MainActionsForm.h"
#include "client/gui/widgets/FaxBitBtn.h"
#include "commons_clients/forms/WInfo.h"
#include "commons_clients/settings/Settings.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "commons_clients/texts/QtTranslations.h"
#include "commons_clients/texts/TextFormat.h"
#include "tests/client/common/ComposeFakes.h"
#include "tests/client/common/FakeAddressBookTransport.h"
#include "tests/client/common/FakeClientServices.h"
#include "tests/client/common/RecordingFaxServerUi.h"
#include "tests/common/FakeDialogPresenter.h"
#include "tests/common/TestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QStyle>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Number of every text of a language file, by its text: a window that shows an English one that is no
// German text while the German file has its own for that number shows English where German exists.
QHash<QString, int> languageNumbers(const QString &language)
{
    QHash<QString, int> numbers;
    QFile file(qvtest::binaryPath("bin/Languages/" + language + ".lgx"));
    // An unreadable file yields an empty hash, which the size assertions in SetUp then reject.
    if (!file.open(QIODevice::ReadOnly))
        return numbers;
    // Matches a number, "=", then the text; for example "  428=Fax number" gives 428 and "Fax
    // number". It is static so it is compiled once.
    static const QRegularExpression line(QStringLiteral("^\\s*(\\d+)=(.*)$"));
    for (const QString &text : QString::fromUtf8(file.readAll()).split(u'\n')) {
        const QRegularExpressionMatch m = line.match(text.trimmed());
        // When several numbers share one text, the first in the file is kept, so a lookup by text
        // always yields the earliest number.
        if (m.hasMatch() && !numbers.contains(m.captured(2).trimmed()))
            numbers.insert(m.captured(2).trimmed(), m.captured(1).toInt());
    }
    return numbers;
}

// Makes captions comparable with file texts: "&Fax number:" becomes "Fax number" and "Attach..."
// becomes "Attach". Each suffix is checked once, in this order.
QString normalised(QString text)
{
    text.remove(u'&');
    text = text.trimmed();
    for (const QString &end : {QStringLiteral("..."), QStringLiteral(":")})
        if (text.endsWith(end))
            text.chop(end.size());
    return text.trimmed();
}

// Every text a user reads in the window: captions, labels, buttons, group titles, menu and list
// entries, column headers, hints and grey placeholders.
QList<std::pair<QString, QString>> visibleTexts(QWidget *window)
{
    QList<std::pair<QString, QString>> texts; // (where, text)
    // Blank texts are skipped. The location is the object's name, or its class name when it has
    // none.
    const auto add = [&](const QObject *o, const QString &text) {
        if (!text.trimmed().isEmpty())
            texts.append(
                {o->objectName().isEmpty() ? QString::fromLatin1(o->metaObject()->className()) : o->objectName(),
                 text});
    };
    add(window, window->windowTitle());
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    // The window is prepended so its own tooltip and actions are collected together with its
    // children's.
    widgets.prepend(window);
    for (QWidget *w : widgets) {
        add(w, w->toolTip());
        if (auto *label = qobject_cast<QLabel *>(w))
            add(w, label->text());
        if (auto *button = qobject_cast<QAbstractButton *>(w))
            add(w, button->text());
        if (auto *group = qobject_cast<QGroupBox *>(w))
            add(w, group->title());
        if (auto *edit = qobject_cast<QLineEdit *>(w)) {
            add(w, edit->placeholderText());
            // The line's content is included too, since code may fill it with a language text.
            add(w, edit->text());
        }
        if (auto *memo = qobject_cast<QPlainTextEdit *>(w))
            add(w, memo->placeholderText());
        if (auto *combo = qobject_cast<QComboBox *>(w))
            for (int i = 0; i < combo->count(); ++i)
                add(w, combo->itemText(i));
        if (auto *tree = qobject_cast<QTreeWidget *>(w))
            for (int i = 0; i < tree->columnCount(); ++i)
                add(w, tree->headerItem()->text(i));
        if (auto *table = qobject_cast<QTableWidget *>(w))
            for (int i = 0; i < table->columnCount(); ++i)
                if (table->horizontalHeaderItem(i))
                    add(w, table->horizontalHeaderItem(i)->text());
        if (auto *menu = qobject_cast<QMenu *>(w))
            add(w, menu->title());
        // The actions of every widget are reported under each action's own name.
        for (QAction *action : w->actions()) {
            add(action, action->text());
            add(action, action->toolTip());
        }
    }
    return texts;
}

class GermanWindowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        english = languageNumbers("English");
        german = languageNumbers("Deutsch");
        // More than 300 entries per file proves both files were found and parsed, so an empty
        // result later cannot pass by accident.
        ASSERT_GT(english.size(), 300);
        ASSERT_GT(german.size(), 300);
        ASSERT_TRUE(LoadLanguage("Deutsch", qvtest::binaryPath("bin/Languages")));
        // German is loaded and then made the current language, so GetLanguageText returns German
        // texts in every test unless a test switches.
        SetLanguage("Deutsch");
        SetFaxserver("<TO>@fax.example.test");
    }
    // Unloading returns the texts to their state before the test, so the next test starts without
    // a language loaded.
    void TearDown() override { UnloadLanguage(); }

    // The pseudo entries of the lists in the current language, as the controller makes them.
    static void useLanguageInTemplateLists(qvtest::FakeComposeHost &host)
    {
        // The negative ids mark the pseudo entries shown in angle brackets. "Letter *" with id 0
        // is the one real cover sheet, and it is the last entry: the third test reaches it with
        // End and expects data 0.
        host.templates.Clear();
        host.templates.Add("<" + GetLanguageText(32) + ">", -5);
        host.templates.Add("<" + GetLanguageText(20005) + ">", -4);
        host.templates.Add("Letter *", 0);
        host.enclosures.Clear();
        host.enclosures.Add("<" + GetLanguageText(20046) + ">", -4);
    }

    // The English texts the window shows where the German file has its own.
    QStringList englishLeftIn(QWidget *window) const
    {
        // Each visible text is normalised and looked up in the English index. It is skipped when
        // it is not English, when the German file has the same text (a word both languages share),
        // or when it is a merge-field name.
        QStringList found;
        for (const auto &[where, shown] : visibleTexts(window)) {
            const QString text = normalised(shown);
            const auto it = english.constFind(text);
            // merge-field names are the cover sheet's own words, the same in every language
            if (it == english.constEnd() || german.contains(text) || TRichTextEditor::MergeFieldNames().contains(text))
                continue;
            // The German text for the same number is fetched. Only when it exists and differs
            // after normalising is the shown text English left behind, reported as "where: text
            // (text number, German text)".
            const QString translated = GetLanguageFileText("Deutsch", it.value());
            if (!translated.isEmpty() && normalised(translated) != text)
                found << QStringLiteral("%1: \"%2\" (text %3, German \"%4\")")
                             .arg(where, text)
                             .arg(it.value())
                             .arg(translated);
        }
        return found;
    }

    qvtest::Sandbox sandbox;
    qvtest::FakeDialogPresenter presenter;
    // The scope registers the presenter for dialogs during the test. It is declared after the
    // presenter, so it is built after it and destroyed before it.
    TScopedDialogPresenter scope{&presenter};
    // Filled in SetUp and read by englishLeftIn: text to number, as built by languageNumbers.
    QHash<QString, int> english, german;
};

} // namespace

TEST_F(GermanWindowsTest, EveryWindowShowsItsGermanTexts)
{
    // The compose window gets German pseudo entries in its lists, as the controller would build
    // them after the language was set.
    qvtest::FakeComposeHost host;
    useLanguageInTemplateLists(host);
    qvtest::FakeTransport transport(ExchangeConnection);
    TFaxForm compose(host);
    compose.NewFax(&transport, false, true);
    compose.show();

    auto controller = std::make_unique<TFaxClientController>(TestControllerServices(
        sandbox.path("work/"), std::make_shared<TFakeTransportFactory>(), std::make_shared<TRecordingDialogs>()));
    TConfigForm settings(controller.get());
    settings.show();

    TFaxServerEnvironment env = TFaxServerEnvironment::Defaults();
    RecordingFaxServerUi ui;
    TJournalForm journal(env, ui);
    TfrmFaxDetailedJournal detailed(env, ui);
    TfrmFaxDetailedJournal pending(env, ui);
    // This second detailed journal runs in pending-faxes mode, so that mode's texts are checked as
    // well.
    pending.SetPendingsFaxesMode(true);
    TMainActionsForm actions(nullptr, [] { return true; });
    TWInfo about;
    qvtest::FakeAddressBookTransport books;
    TfrmFaxEmpfaenger picker(nullptr, &books);
    TRecipientsListFormular recipients(nullptr, 0, 0, 400, false, 0, 0);
    TfrmAddressBookMessages bookMessages(nullptr, {"Bob"}, {"030 1"});

    const std::pair<const char *, QWidget *> windows[] = {
        {"compose", &compose},         {"journal", &journal},       {"detailed journal", &detailed},
        {"pending faxes", &pending},   {"main actions", &actions},  {"about", &about},
        {"recipient picker", &picker}, {"recipients", &recipients}, {"address-book messages", &bookMessages}};
    // englishLeftIn runs again inside the message, but gtest evaluates a streamed message only on
    // failure.
    for (const auto &[name, window] : windows)
        EXPECT_TRUE(englishLeftIn(window).isEmpty()) << name << ":\n" << englishLeftIn(window).join('\n').toStdString();

    // every page of the settings window
    for (int page = 0; page <= int(TConfigPage::NewFax); ++page) {
        settings.OpenPage(TConfigPage(page));
        EXPECT_TRUE(englishLeftIn(&settings).isEmpty()) << "settings page " << page << ":\n"
                                                        << englishLeftIn(&settings).join('\n').toStdString();
    }
}

// A compose window open while the language changes takes the new texts, its grey hints too.
TEST_F(GermanWindowsTest, OpenComposeWindowFollowsALanguageSwitch)
{
    // The compose window is first built with English texts, so the later reload must replace them
    // in place.
    ASSERT_TRUE(LoadLanguage("English", qvtest::binaryPath("bin/Languages")));
    qvtest::FakeComposeHost host;
    qvtest::FakeTransport transport(ExchangeConnection);
    TFaxForm compose(host);
    compose.NewFax(&transport, false, true);
    compose.show();
    ASSERT_TRUE(LoadLanguage("Deutsch", qvtest::binaryPath("bin/Languages")));
    // The host's lists are rebuilt in German before DesignLanguage reads them, as the controller's
    // lists would be after a switch.
    useLanguageInTemplateLists(host); // as the controller's lists are built again
    // Re-applies the current language's texts to the open window. The checks below show this
    // includes the line placeholders.
    compose.DesignLanguage();
    EXPECT_EQ(compose.findChild<QLineEdit *>("txtFaxNr")->placeholderText(), GetLanguageText(428));
    EXPECT_EQ(compose.findChild<QLineEdit *>("TxtSubject")->placeholderText(), GetLanguageText(427));
    EXPECT_TRUE(englishLeftIn(&compose).isEmpty()) << englishLeftIn(&compose).join('\n').toStdString();
}

namespace {

// What the user set in a window, control by control: enabled, shown, ticked, chosen, editable.
QStringList controlStates(QWidget *window)
{
    // One line per widget, in findChildren order. The order is the same on each call for an
    // unchanged window, so two snapshots compare index by index. Visibility is relative to the
    // window, so the result does not depend on whether the window itself is shown.
    QStringList states;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        QString state = QStringLiteral("%1 %2 enabled=%3 shown=%4")
                            .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName())
                            .arg(w->isEnabled())
                            .arg(w->isVisibleTo(window));
        if (auto *button = qobject_cast<QAbstractButton *>(w))
            state += QStringLiteral(" checked=%1").arg(button->isChecked());
        if (auto *combo = qobject_cast<QComboBox *>(w))
            state += QStringLiteral(" chosen=%1")
                         .arg(combo->currentData().toString() + u'/' + QString::number(combo->currentIndex()));
        if (auto *edit = qobject_cast<QLineEdit *>(w))
            state += QStringLiteral(" readOnly=%1").arg(edit->isReadOnly());
        states << state;
    }
    // Actions are listed after the widgets, with their enabled and checked states.
    for (QAction *action : window->findChildren<QAction *>())
        states << QStringLiteral("action %1 enabled=%2 checked=%3")
                      .arg(action->objectName())
                      .arg(action->isEnabled())
                      .arg(action->isChecked());
    return states;
}

// The document dialog of a fax window as it opens: its title, its filters and the columns of its
// detail view that are narrower than what they show.
struct TDocumentDialog
{
    QString title;
    QStringList filters;
    // Names of detail-view columns narrower than their heading or widest entry.
    QStringList cutColumns;
};

TDocumentDialog documentDialogOf(TFaxForm &compose, const QString &folder)
{
    TDocumentDialog seen;
    // The attach action opens a modal dialog that runs its own event loop. The zero timer fires
    // inside that loop, so the lambda can inspect and reject the dialog, and seen is filled before
    // trigger returns.
    QTimer::singleShot(0, &compose, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        // Without an active modal file dialog, seen stays empty, and the callers' comparisons
        // fail.
        if (!dialog)
            return;
        // The detail view is forced so the columns exist to be measured, whatever view the dialog
        // opened in.
        dialog->setViewMode(QFileDialog::Detail);
        dialog->setDirectory(folder);
        auto *details = dialog->findChild<QTreeView *>("treeView");
        // A column is cut where its heading or an entry is wider than it (the view elides it then).
        const auto cut = [details] {
            QStringList columns;
            const QFontMetrics metrics(details->font());
            // Entry text needs the focus-frame margin plus one pixel on each side. For example, a
            // margin of 2 adds 6 px to the measured text width.
            const int margins = 2 * (details->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, details) + 1);
            const QModelIndex root = details->rootIndex();
            // Column 0 is not checked; columns 1 onward are. The null check stops the loop when
            // the tree view was not found.
            for (int c = 1; details && c < details->header()->count(); ++c) {
                // A column needs at least its heading's width, then grows to its widest entry plus
                // the margins.
                int widest = details->header()->sectionSizeHint(c);
                for (int row = 0; row < details->model()->rowCount(root); ++row)
                    widest = qMax(widest,
                                  metrics.horizontalAdvance(details->model()->index(row, c, root).data().toString()) +
                                      margins);
                if (details->header()->sectionSize(c) < widest)
                    columns << details->model()->headerData(c, Qt::Horizontal).toString();
            }
            return columns;
        };
        // Shown whole once the folder is read and laid out; a cut column stays cut.
        (void)QTest::qWaitFor(
            [&] { return details && details->model()->rowCount(details->rootIndex()) == 2 && cut().isEmpty(); }, 5000);
        seen = {dialog->windowTitle(), dialog->nameFilters(), cut()};
        // Rejecting ends the modal loop, so trigger returns and seen can be handed back.
        dialog->reject();
    });
    compose.findChild<QAction *>("AttachAction")->trigger();
    return seen;
}

} // namespace

// Fax windows are open while the language is switched in the settings window: every text of them
// follows, the document dialog and the about box too, and what the user set in them stays as it
// was: in one the cover sheet chosen and the sender fields opened, in the other (new, its
// recipients line still taking the typing) the "..." button beside the recipients.
TEST_F(GermanWindowsTest, FaxWindowsKeepTheirStateThroughASwitchInTheSettings)
{
    ASSERT_TRUE(LoadLanguage("English", qvtest::binaryPath("bin/Languages")));
    SetLanguage("English");
    // The language switch makes Qt's own translations follow German, which is why the dialog title
    // is expected to be translated. The guard sets them back to English when the test ends.
    const QScopeGuard qtInEnglish([] { QtTranslations::Follow(QLocale(QLocale::English)); });
    const QString docs = sandbox.path("docs");
    ASSERT_TRUE(QDir().mkpath(docs + "/Unterordner"));
    // One subfolder and one file give the two rows that documentDialogOf waits for.
    ASSERT_TRUE(qvtest::writeFile(docs + "/brief.pdf", QByteArray(187, 'x')));
    auto controller = std::make_unique<TFaxClientController>(TestControllerServices(
        sandbox.path("work/"), std::make_shared<TFakeTransportFactory>(), std::make_shared<TRecordingDialogs>()));
    qvtest::FakeComposeHost host;
    useLanguageInTemplateLists(host);
    qvtest::FakeTransport transport(ExchangeConnection);
    const auto open = [&](TFaxForm &compose) {
        compose.NewFax(&transport, false, true);
        compose.show();
        compose.activateWindow();
        // Waiting until the window is active makes focus and keyboard input reliable for the
        // checks that follow.
        return QTest::qWaitForWindowActive(&compose);
    };

    TFaxForm chosen(host);
    ASSERT_TRUE(open(chosen));
    auto *covers = chosen.findChild<QComboBox *>("cmbTemplate");
    covers->setFocus();
    // End selects the last cover sheet, "Letter *", whose data is 0.
    QTest::keyClick(covers, Qt::Key_End);
    ASSERT_EQ(covers->currentData().toInt(), 0);
    QTest::mouseClick(chosen.findChild<QToolButton *>("UbtnShowSenderInfo"), Qt::LeftButton);
    TFaxForm fresh(host);
    ASSERT_TRUE(open(fresh));
    ASSERT_TRUE(fresh.findChild<QLineEdit *>("txtFaxNr")->hasFocus());
    // In the new fax, the recipients line has focus and the "..." button beside it is enabled.
    // This is the state the switch must keep.
    ASSERT_TRUE(fresh.findChild<QToolButton *>("btnRecipientEdit")->isEnabled());
    // Snapshots taken in English, compared index by index after the switch.
    const QStringList before[] = {controlStates(&chosen), controlStates(&fresh)};

    TConfigForm settings(controller.get());
    settings.show();
    settings.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&settings));
    auto *language = settings.findChild<QComboBox *>("cmbChooseLanguage");
    language->setFocus();
    QTest::keyClick(language, Qt::Key_Home);
    // Steps down from the first entry until Deutsch is current. The count bounds the loop if no
    // such entry exists.
    for (int i = 0; i < language->count() && language->currentText() != "Deutsch"; ++i)
        QTest::keyClick(language, Qt::Key_Down);
    // The keyboard choice really switched the language: a current text now equals the German
    // file's text.
    ASSERT_EQ(GetLanguageText(20012), GetLanguageFileText("Deutsch", 20012));
    // The new fax is made active again, as it was when its snapshot was taken.
    fresh.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&fresh));

    TFaxForm *const windows[] = {&chosen, &fresh};
    for (int w = 0; w < 2; ++w) {
        SCOPED_TRACE(w == 0 ? "the fax with choices" : "the new fax");
        EXPECT_TRUE(englishLeftIn(windows[w]).isEmpty()) << englishLeftIn(windows[w]).join('\n').toStdString();
        EXPECT_EQ(windows[w]->findChild<QComboBox *>("cmbTemplate")->itemText(0), "<" + GetLanguageText(32) + ">");
        const QStringList after = controlStates(windows[w]);
        // The same count means no control was added or removed by the switch, so a line-by-line
        // comparison is meaningful.
        ASSERT_EQ(after.size(), before[w].size());
        for (qsizetype i = 0; i < after.size(); ++i)
            EXPECT_EQ(after[i], before[w][i]);
    }
    EXPECT_TRUE(fresh.findChild<QToolButton *>("btnRecipientEdit")->isEnabled());

    const TDocumentDialog dialog = documentDialogOf(fresh, docs);
    EXPECT_NE(dialog.title, "Open");
    // The title comes from Qt's own translation, which now follows German, so it must differ from
    // the untranslated "Open".
    EXPECT_EQ(dialog.title, QFileDialog::tr("Open"));
    // The dialog offers exactly one filter: the language's file-type text with "(*)".
    EXPECT_EQ(dialog.filters, QStringList{GetLanguageText(80210) + " (*)"});
    EXPECT_TRUE(dialog.cutColumns.isEmpty()) << dialog.cutColumns.join(", ").toStdString();

    TWInfo about(&fresh);
    // The notice is the German text formatted with the current year and a name.
    EXPECT_EQ(about.NoticeText(),
              FormatText(GetLanguageFileText("Deutsch", 90780), {QDate::currentDate().toString("yyyy"), "Dravik"}));
}

// The document dialog shows its columns whole in English too.
TEST_F(GermanWindowsTest, TheDocumentDialogShowsItsColumnsWholeInEnglish)
{
    ASSERT_TRUE(LoadLanguage("English", qvtest::binaryPath("bin/Languages")));
    const QString docs = sandbox.path("docs");
    ASSERT_TRUE(QDir().mkpath(docs + "/Subfolder"));
    ASSERT_TRUE(qvtest::writeFile(docs + "/letter.pdf", QByteArray(187, 'x')));
    qvtest::FakeComposeHost host;
    qvtest::FakeTransport transport(ExchangeConnection);
    TFaxForm compose(host);
    compose.NewFax(&transport, false, true);
    compose.show();
    const TDocumentDialog dialog = documentDialogOf(compose, docs);
    EXPECT_EQ(dialog.filters, QStringList{GetLanguageText(80210) + " (*)"});
    EXPECT_TRUE(dialog.cutColumns.isEmpty()) << dialog.cutColumns.join(", ").toStdString();
}

// The settings window keeps one size on every page, for every account and in both languages, and
// every text on it is shown whole: no label, box or button is narrower than its text, and the page
// buttons leave room on both sides of their captions.
TEST_F(GermanWindowsTest, EverySettingsPageFitsItsTextsAtTheWindowsOneSize)
{
    auto controller = std::make_unique<TFaxClientController>(TestControllerServices(
        sandbox.path("work/"), std::make_shared<TFakeTransportFactory>(), std::make_shared<TRecordingDialogs>()));
    TConfigForm settings(controller.get());
    settings.show();
    QCoreApplication::processEvents();
    // The size after the first layout is the one every page, account and language must keep.
    const QSize size = settings.size();
    auto *provider = settings.findChild<QComboBox *>("cmbChooseProvider");
    auto *stack = settings.findChild<QStackedWidget *>("pages");
    ASSERT_NE(stack, nullptr);

    // Checks the page's children plus the Save and Cancel buttons, which sit outside the page.
    // Hidden controls and word-wrapped labels are skipped. Page buttons are left to the loop
    // below.
    const auto cutTexts = [&](QWidget *page) {
        QStringList cut;
        QList<QWidget *> shown = page->findChildren<QWidget *>();
        for (const char *name : {"btnSave", "btnCancel"})
            shown << settings.findChild<QWidget *>(name);
        for (QWidget *w : shown) {
            if (!w || !w->isVisibleTo(&settings))
                continue;
            auto *label = qobject_cast<QLabel *>(w);
            if (label && label->wordWrap())
                continue;
            QString text;
            if (label)
                text = label->text();
            else if (auto *button = qobject_cast<QAbstractButton *>(w); button && !qobject_cast<TFaxBitBtn *>(w))
                text = button->text();
            else if (auto *group = qobject_cast<QGroupBox *>(w))
                text = group->title();
            if (text.isEmpty())
                continue;
            // a push button leaves room beside its words, a group box's title its frame's corner
            const int needed = qobject_cast<QGroupBox *>(w) || qobject_cast<QPushButton *>(w)
                                   ? qMax(w->sizeHint().width(), w->fontMetrics().horizontalAdvance(text) + 2 * 8)
                                   : w->sizeHint().width();
            if (needed > w->width())
                cut << QStringLiteral("%1 \"%2\": %3 of %4 px").arg(w->objectName(), text).arg(w->width()).arg(needed);
        }
        // the page buttons: their caption with room on both sides
        for (auto *button : settings.findChildren<TFaxBitBtn *>())
            if (button->fontMetrics().horizontalAdvance(button->text()) + 2 * 8 > button->width())
                cut << QStringLiteral("%1 \"%2\"").arg(button->objectName(), button->text());
        return cut;
    };

    // Returning to German after English shows that switching back also keeps the size and fit.
    for (const char *language : {"Deutsch", "English", "Deutsch"}) {
        auto *languages = settings.findChild<QComboBox *>("cmbChooseLanguage");
        languages->setCurrentIndex(languages->findText(language));
        // setCurrentIndex does not emit activated, so the signal is emitted by hand to make the
        // window apply the language as a user's choice would.
        emit languages->activated(languages->currentIndex());
        for (int page = 0; page <= int(TConfigPage::NewFax); ++page) {
            // The account page is opened once for each provider index 0 to 3. Other pages are
            // opened once, and -1 leaves the provider unchanged.
            const QList<int> accounts = page == int(TConfigPage::Account) ? QList<int>{0, 1, 2, 3} : QList<int>{-1};
            for (const int account : accounts) {
                settings.OpenPage(TConfigPage(page));
                if (account >= 0)
                    provider->setCurrentIndex(account);
                QCoreApplication::processEvents();
                SCOPED_TRACE(std::string(language) + " page " + std::to_string(page) + " account " +
                             std::to_string(account));
                EXPECT_EQ(settings.size(), size);
                const QStringList cut = cutTexts(stack->currentWidget());
                EXPECT_TRUE(cut.isEmpty()) << cut.join('\n').toStdString();
            }
        }
    }
    settings.hide();
    settings.show();
    QCoreApplication::processEvents();
    // Hiding and showing again must not lay the window out at a new size.
    EXPECT_EQ(settings.size(), size) << "the next opening keeps the size";
}
