// Renders the message boxes, the wait window, the about box, the main actions window and the splash
// (and a hint) to PNG files in the folder given, in the texts of the installation's language file
// named second (English when none is given).
#include "client/capture/ClientCapture.h"
#include "client/compose/ComposeFormRules.h"
#include "client/compose/ComposeTexts.h"
#include "client/compose/InDoubtNotice.h"
#include "client/core/ClientVersion.h"
#include "client/faxserver/FaxServerUnreachable.h"
#include "client/gui/tray/MainActionsForm.h"
#include "client/gui/tray/Splash.h"
#include "client/gui/widgets/FaxBitBtn.h"
#include "client/settings/ConfigSaver.h"
#include "commons_clients/forms/DialogPresenter.h"
#include "commons_clients/forms/QuorvaneForm.h"
#include "commons_clients/forms/QuorvaneHintWindow.h"
#include "commons_clients/forms/WInfo.h"
#include "commons_clients/forms/WaitForm.h"
#include "commons_clients/forms/messagebox/QuorvaneMessageBoxForm.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "commons_clients/texts/TextFormat.h"
#include "transports/core/ConnectionFailureText.h"
#include "transports/smtp/SmtpLoginFailure.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QTextStream>

#include <cstdio>

namespace {

// Output folder for every picture, set once in main before the first save; save joins each picture
// name onto it.
QString g_folder;

// Spins the event loop for at least ms milliseconds, handing it up to 10 ms per round, so layout,
// painting and timers run before a window is grabbed. It waits a fixed time rather than for a
// condition, so a slow form may still be caught half drawn.
void settle(int ms = 50)
{
    QElapsedTimer timer;
    timer.start();
    // With ms 0 the loop never runs and no events are processed.
    while (timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The window as the screen shows it: outside its region the picture stays transparent.
bool save(QWidget *window, const QString &name)
{
    // Showing before grabbing lets the window lay itself out and apply its shape first.
    window->show();
    settle();
    // ARGB32 gives the picture an alpha channel, so pixels outside the window's shape can be made
    // fully transparent below.
    QImage image = window->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QRegion mask = window->mask();
    // An empty mask means the window has no shape, and the whole rectangle is kept. Otherwise
    // every pixel is tested, so a 400 × 200 window costs 80,000 contains calls.
    if (!mask.isEmpty()) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (!mask.contains(QPoint(x, y)))
                    image.setPixel(x, y, qRgba(0, 0, 0, 0));
    }
    // A system box's caption is drawn by the window manager: the picture gets a plain title bar
    // with it, so that a warning and an error can be told apart there too.
    if (qobject_cast<QMessageBox *>(window)) {
        // The bar is the font's line height plus 10 pixels. For a 16-pixel line it is 26 pixels,
        // and the picture grows by 26 rows.
        const int bar = window->fontMetrics().height() + 10;
        QImage framed(image.width(), image.height() + bar, QImage::Format_ARGB32);
        // The whole new picture is filled grey, and the grab drawn below then covers everything
        // under the bar.
        framed.fill(QColor(0xDD, 0xDD, 0xDD));
        QPainter painter(&framed);
        QFont bold = window->font();
        bold.setBold(true);
        painter.setFont(bold);
        // The caption is drawn in bold, left aligned and vertically centred, 8 pixels in from each
        // side of the bar.
        painter.drawText(QRect(8, 0, image.width() - 16, bar), Qt::AlignVCenter | Qt::AlignLeft, window->windowTitle());
        painter.drawImage(0, bar, image);
        painter.end();
        image = framed;
    }
    // The format follows from the .png suffix. A name that already exists in the folder is written
    // over.
    const QString path = QDir(g_folder).filePath(name + ".png");
    const bool ok = image.save(path);
    // One line is printed per picture, so a run's output lists every file and every failure.
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

} // namespace

// Each form is built in its own block, so it is destroyed before the next one appears. Because ok
// is combined with &=, one failed picture makes the exit status 1, but every later picture is
// still attempted.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The version the about box can show is built from the two version constants. For major 3 and
    // minor 1 it would read 3.1.0.0.
    QApplication::setApplicationVersion(QString("%1.%2.0.0").arg(kClientMajorVersion).arg(kClientMinorVersion));
    // With no first argument, pictures go to forms-render relative to the working folder.
    g_folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("forms-render");
    // Missing parent folders are created too. If the folder cannot be made, each save reports
    // FAILED and the run exits with 1.
    QDir().mkpath(g_folder);
    // The language is loaded before any GetLanguageText call below, so every text in every picture
    // comes from it.
    LoadLanguage(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("English"));
    bool ok = true;

    {
        // This is a three-button box with the final flag true. The notice that follows differs in
        // having one button and the flag false.
        TQuorvaneMessageBoxForm box(nullptr, GetLanguageText(20011), GetLanguageText(20013),
                                    {GetLanguageText(42), GetLanguageText(43), GetLanguageText(3)}, true);
        ok &= save(&box, "messagebox-question");
    }
    {
        // The two texts are joined with a blank line, so they appear as separate paragraphs.
        TQuorvaneMessageBoxForm box(nullptr, GetLanguageText(218),
                                    GetLanguageText(127) + "\n\n" + GetLanguageText(20013), {GetLanguageText(44)},
                                    false);
        ok &= save(&box, "messagebox-notice");
    }
    {
        TQuorvaneMessageBoxForm box(nullptr, GetLanguageText(20011), GetLanguageText(20013),
                                    {GetLanguageText(2), GetLanguageText(460)}, true);
        ok &= save(&box, "messagebox-save");
    }
    {
        // closing a fax that may have been sent before the program ended
        TQuorvaneMessageBoxForm box(
            nullptr, GetLanguageText(ComposeTexts::kDiscardFaxCaption),
            GetLanguageText(TComposeFormRules::DiscardQuestion(true)),
            {GetLanguageText(ComposeTexts::kDiscard), GetLanguageText(ComposeTexts::kBackToFax)}, true);
        ok &= save(&box, "messagebox-discard-in-doubt");
    }
    {
        // The wait form is held through a QPointer, so it reads null if something deletes the
        // form.
        QPointer<TWaitForm> wait = CreateWaitForm(nullptr, GetLanguageText(307));
        wait->ShowForm(0);
        // The wait form gets a longer settle than the default 50 ms before its first grab.
        settle(300);
        ok &= save(wait, "waitform");
        wait->SetText(GetLanguageText(126));
        // The same window is grabbed again after SetText, showing the changed text without
        // building a new form.
        ok &= save(wait, "waitform-timeout");
        // The wait form is closed only after both pictures have been taken.
        CloseWaitForm(wait);
    }
    {
        TWInfo about;
        ok &= save(&about, "aboutbox");
    }
    {
        // The two action windows differ only in the callback's result: true here, false in the
        // next block.
        TMainActionsForm actions(nullptr, [] { return true; });
        ok &= save(&actions, "mainactions");
        // The button gets focus and a synthetic enter event at local, scene and global point (5,
        // 5). The second picture then shows it as if the mouse were over it.
        actions.BtnNewFax()->setFocus();
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(actions.BtnNewFax(), &enter);
        ok &= save(&actions, "mainactions-hot");
        // The window is hidden before its block ends and destroys it.
        actions.hide();
    }
    {
        TMainActionsForm actions(nullptr, [] { return false; });
        ok &= save(&actions, "mainactions-without-ip");
    }
    {
        // The splash's callback takes a bool and ignores it.
        TSplash splash(nullptr, [](bool) {});
        ok &= save(&splash, "splash");
    }
    {
        TQuorvaneForm form;
        form.setWindowTitle(GetLanguageText(84));
        // The label is parented to the form, so the form deletes it. It sits 12 pixels inside the
        // form's contents rectangle.
        form.resize(360, 160);
        auto *label = new QLabel(GetLanguageText(303), &form);
        label->move(form.contentsRect().topLeft() + QPoint(12, 12));
        ok &= save(&form, "quorvaneform");
        // The hint is anchored at point (0, 0) relative to the form and is saved as a window of
        // its own.
        TQuorvaneHintWindow hint;
        hint.ShowHint(GetLanguageText(20013), QPoint(0, 0), &form);
        ok &= save(&hint, "hint");
    }
    // the mail server down, alone and with what becomes of a print made meanwhile
    // the connection's words as the program gives them
    const QString refused =
        ConnectionFailureText::ForSocketError(QAbstractSocket::ConnectionRefusedError, "Connection refused");
    // The example host and the refused text are combined the way the program reports a failed
    // connection, with host:port before the socket's words.
    const QString notReachable = TSmtpLoginFailure::Text(TSmtpLoginFailure::NotReachable, "mail.example.com",
                                                         "mail.example.com:587: " + refused, false);
    // The lambda appends a blank line and the chosen kept-print text, filled with the document
    // name Letter. It holds notReachable by reference, which stays alive until main returns.
    const auto keptPrint = [&notReachable](int kept) {
        return notReachable + "\n\n" + FormatText(GetLanguageText(kept), {QStringLiteral("Letter")});
    };
    // the plain system boxes: a question with Yes as default, a notice, an error without a caption
    const struct
    {
        // Picture file name without the .png suffix.
        const char *name;
        QString caption, text;
        TMessageIcon icon;
        TMessageButtons buttons;
    } boxes[] = {
        {"systembox-scanfolder", GetLanguageText(20015), "/home/anna/Scans\n\n" + GetLanguageText(454),
         TMessageIcon::Question, TMessageButtons::YesNo},
        {"systembox-no-addressbooks", GetLanguageText(489), GetLanguageText(308), TMessageIcon::Information,
         TMessageButtons::Ok},
        {"systembox-printer", QString(), GetLanguageText(242), TMessageIcon::Error, TMessageButtons::Ok},
        {"box-mail-server-not-reachable", GetLanguageText(218), notReachable, TMessageIcon::Error, TMessageButtons::Ok},
        {"box-mail-server-sign-in-refused", GetLanguageText(218),
         TSmtpLoginFailure::Text(TSmtpLoginFailure::SignInRefused, "mail.example.com",
                                 "mail.example.com:587: 535 5.7.8 Authentication credentials invalid", false) +
             "\n\n" + FormatText(GetLanguageText(TClientCapture::KeptToOpenText), {QStringLiteral("Letter")}),
         TMessageIcon::Error, TMessageButtons::Ok},
        {"box-mail-server-not-set", GetLanguageText(218), GetLanguageText(TSmtpLoginFailure::kNoServer),
         TMessageIcon::Error, TMessageButtons::Ok},
        {"box-print-kept-to-send", GetLanguageText(218), keptPrint(TClientCapture::KeptForConnectionText),
         TMessageIcon::Error, TMessageButtons::Ok},
        {"box-print-kept-to-open", GetLanguageText(218), keptPrint(TClientCapture::KeptToOpenText), TMessageIcon::Error,
         TMessageButtons::Ok},
        {"box-settings-new-windows-only", GetLanguageText(263), GetLanguageText(TConfigSaver::kNewWindowsOnlyText),
         TMessageIcon::Warning, TMessageButtons::Ok},
        {"box-fax-server-not-reachable", GetLanguageText(FaxServerUnreachable::kCaption),
         FaxServerUnreachable::Text(QStringLiteral("fax.example.com"), 4000, "fax.example.com:4000: " + refused),
         TMessageIcon::Information, TMessageButtons::Ok},
        {"box-fax-server-silent", GetLanguageText(FaxServerUnreachable::kCaption),
         FaxServerUnreachable::Text(QStringLiteral("fax.example.com"), 4000,
                                    "fax.example.com:4000: " +
                                        ConnectionFailureText::Text(ConnectionFailureText::kNoAnswerInTime)),
         TMessageIcon::Information, TMessageButtons::Ok},
        {"notice-kept-prints-wait", GetLanguageText(TClientCapture::KeptPrintsWaitCaption),
         GetLanguageText(TClientCapture::KeptPrintsWaitText), TMessageIcon::Warning, TMessageButtons::Ok},
        {"box-account-kind-waits", GetLanguageText(218), GetLanguageText(TConfigSaver::kAccountKindWaitsText),
         TMessageIcon::Error, TMessageButtons::Ok},
        {"notice-in-doubt", InDoubtNotice::Caption(), InDoubtNotice::Text(QDateTime(QDate(2026, 12, 17), QTime(17, 5))),
         TMessageIcon::Warning, TMessageButtons::Ok},
    };
    // Each entry gets a fresh system box on the stack. Because save recognises it as a
    // QMessageBox, it adds the grey title bar, which stays empty for the entry with no caption.
    for (const auto &b : boxes) {
        QMessageBox box;
        BuildSystemMessageBox(box, b.caption, b.text, b.icon, b.buttons);
        ok &= save(&box, QString::fromLatin1(b.name));
    }
    // Exit status 0 only when every picture was written.
    return ok ? 0 : 1;
}
