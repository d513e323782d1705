// Renders the fax viewer with a received fax and the list of a number's faxes to PNG files, over a
// GroupWise simulator: viewer-snapshot <output folder> [language]. Under a real X server it also
// writes the whole screen, window manager included, as viewer-screen.png.

#include "client/gui/viewer/BrowseFaxes.h"
#include "client/gui/viewer/ViewerHost.h"
#include "client/gui/viewer/WViewerform.h"
#include "documents/imaging/FaxTiffWriter.h"
#include "platform/groupwise/GroupWiseSimulator.h"
#include "tools/snapshot-common/SnapshotArgs.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

// The same address names the account and the mailbox the faxes go into, so the two must match.
const QString kUser = QStringLiteral("anna.berg@example.com");

// A normal-resolution fax page that looks like a short business letter.
QByteArray faxPage(const QString &folder)
{
    // The letter is painted in colour on white first and then reduced to one bit per pixel.
    QImage paper(1728, 1100, QImage::Format_RGB32);
    paper.fill(Qt::white);
    {
        QPainter painter(&paper);
        painter.setPen(Qt::black);
        QFont heading(QStringLiteral("DejaVu Sans"));
        heading.setPixelSize(60);
        heading.setBold(true);
        painter.setFont(heading);
        painter.drawText(QRect(120, 40, 1500, 80), Qt::AlignLeft, QStringLiteral("Brandt Maschinenbau GmbH"));
        painter.fillRect(120, 130, 1488, 6, Qt::black);
        QFont body(QStringLiteral("DejaVu Sans"));
        body.setPixelSize(34);
        painter.setFont(body);
        const QStringList lines{QStringLiteral("To: Anna Berg, Purchasing"),
                                QStringLiteral("Fax: +49 30 1234567       Date: 14.12.2026"),
                                QString(),
                                QStringLiteral("Order confirmation 4711"),
                                QString(),
                                QStringLiteral("We confirm your order of 12 bearings, type KB-40,"),
                                QStringLiteral("for delivery in week 3. Please sign and return."),
                                QString(),
                                QStringLiteral("Kind regards,  Kai Brandt")};
        // Baselines start at y 190 and step 52 pixels. The ninth line lands at 190 + 8 × 52 = 606,
        // well above the signature box at 900.
        int y = 190;
        for (const QString &line : lines) {
            painter.drawText(140, y, line);
            y += 52;
        }
        painter.drawRect(140, 900, 500, 120);
        painter.drawText(160, 1000, QStringLiteral("Signature"));
    }
    // A fixed two-entry black and white table with a plain threshold keeps the page free of dither
    // noise.
    const QImage page = paper.convertToFormat(QImage::Format_Mono, QList<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255)},
                                              Qt::ThresholdDither);
    const QString path = folder + QStringLiteral("/page.tif");
    TFaxTiffWriter writer(path);
    writer.WritePage(page, 204, 98);
    // The page is committed before the file is read back, so the bytes hold the finished TIFF.
    writer.Commit();
    QFile file(path);
    // An empty array comes back if the file cannot be opened. The same bytes are attached to all
    // three faxes.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Files an incoming-fax message on the given day in the simulator's mailbox and returns the id
// AddMessage gives. Only the first fax's id is used.
QString addFax(TGroupWiseSimulator &office, const QString &subject, int day, const QByteArray &tiff)
{
    TGWSimMessage message;
    message.ClassName = QStringLiteral("GW.MESSAGE.MAIL.INFAX");
    message.Subject = subject;
    message.BodyText = QStringLiteral("Von: 0301234567\nAbsender: Brandt Maschinenbau\nSeiten: 1\n\nFax received");
    message.Created = QDateTime(QDate(2026, 12, day), QTime(9, 30));
    message.BoxType = gwbIncoming;
    message.Attachments << TGWSimAttachment{QStringLiteral("fax.tif"), tiff};
    return office.AddMessage(kUser, TGroupWiseSimulator::kMailbox, message);
}

// Runs a nested event loop for ms milliseconds, so timers, loading and repaints carry on while
// main waits.
void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    // Settings are redirected into the temporary folder before QApplication is created.
    QTemporaryDir sandbox;
    if (!sandbox.isValid() || !SnapshotArgs::IsolateUserSettings(sandbox.path()))
        return 1;
    QApplication app(argc, argv);
    TSnapshotArgs args;
    if (const int failed = SnapshotArgs::Parse(app.arguments(), 0, "viewer-snapshot <output folder> [language]", args))
        return failed;

    auto office = TGroupWiseSimulator::Create();
    office->AddAccount(QStringLiteral("Anna Berg"), kUser);
    const QByteArray tiff = faxPage(sandbox.path());
    const QString first = addFax(*office, QStringLiteral("Order confirmation 4711"), 12, tiff);
    addFax(*office, QStringLiteral("Delivery note 4711"), 13, tiff);
    addFax(*office, QStringLiteral("Invoice 4711"), 14, tiff);

    TViewerHost &host = ViewerHost();
    // Each call logs a new session into the simulator. Forms yields no form list.
    host.GetGroupWiseAccount = [office] { return GroupWiseObjects::ToVariant(office->NewSession()->Login()); };
    host.GetBrowseFaxes = [] { return true; };
    host.Forms = [] { return nullptr; };

    const IGWAccountPtr account = office->NewSession()->Login();
    TWViewerform viewer(nullptr, QString(), false, false);
    // The viewer lives on the stack, so deleting itself on close would free memory it does not own
    // at the close call at the end.
    viewer.setAttribute(Qt::WA_DeleteOnClose, false);
    viewer.LoadMessage(account->GetMessage(first));
    viewer.show();
    // Ids are collected after showing, and then the viewer is positioned on the first fax, the one
    // it loaded.
    viewer.CollectMessageIds();
    viewer.PositionOn(first);
    // One and a half seconds lets the fax page load and draw before the grab.
    pause(1500);
    bool ok = SnapshotArgs::Save(viewer, args.outFolder + "/viewer-received.png");

    // Only on the xcb platform: window 0 is the whole screen, so the window manager's frame is
    // captured too.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        pause(500);
        const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
        const QString file = args.outFolder + "/viewer-screen.png";
        ok &= screen.save(file);
        std::printf("%s\n", qPrintable(file));
    }

    // The list uses the fax number the viewer currently shows, searching the account's messages of
    // the incoming-fax class.
    TBrowseFaxes browse(&viewer);
    browse.gFaxNumber = viewer.CurrentViewFaxNumber();
    browse.AllFaxesForNumber(account->AllMessages()->Find(TGWFilter::BoxWithFileAttachment(false)),
                             QStringLiteral("GW.MESSAGE.MAIL.INFAX"));
    ok &= SnapshotArgs::Save(browse, args.outFolder + "/viewer-browse.png");
    // The viewer closes without being deleted, and both objects go when main returns.
    viewer.close();
    return ok ? 0 : 1;
}
