/*
 * Builds fax pages and a simulated GroupWise post office for viewer tests. FaxTiff paints text and
 * a frame on a fax-width page, thresholds it to one bit, writes it through the fax TIFF writer and
 * returns the file's bytes. ReceivedFax wraps such a page in an incoming fax message, and
 * ReceivedFaxEntry gives a fax of the same kind as a JSON entry with the attachment in base64.
 * PostOffice makes a simulator with one account for kUser, and Login opens a session on it.
 */
#pragma once

#include "documents/imaging/FaxTiffWriter.h"
#include "platform/groupwise/GroupWiseSimulator.h"

#include <QByteArray>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>

// A fax page with a line of text in it, and a GroupWise post office holding received faxes.
namespace viewertest {

inline const QString kUser = QStringLiteral("anna.berg@example.com");
inline const QString kInFax = QStringLiteral("GW.MESSAGE.MAIL.INFAX");
inline const QString kOutFax = QStringLiteral("GW.MESSAGE.MAIL.FAX");

// A one-page normal-resolution fax TIFF whose page says `text`.
inline QByteArray FaxTiff(const QString &text)
{
    // 1728 pixels is the same page width that writeFaxTiff uses.
    QImage paper(1728, 1100, QImage::Format_RGB32);
    paper.fill(Qt::white);
    {
        QPainter painter(&paper);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(90);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QRect(100, 100, 1528, 400), Qt::AlignLeft | Qt::TextWordWrap, text);
        painter.drawRect(60, 60, 1608, 980);
    }
    // Index 0 black, 1 white, as the fax writer expects.
    const QImage page = paper.convertToFormat(QImage::Format_Mono, QList<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255)},
                                              Qt::ThresholdDither);
    // The folder and the page file are deleted when dir goes out of scope, after file, declared
    // later, has been read and closed.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.tif"));
    TFaxTiffWriter writer(path);
    // 204 by 98 dots per inch is the normal resolution named in the function's comment.
    writer.WritePage(page, 204, 98);
    writer.Commit();
    QFile file(path);
    // An unreadable file gives an empty array instead of failing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline TGWSimMessage ReceivedFax(const QString &from, const QString &subject, const QDateTime &created,
                                 bool withTiff = true)
{
    TGWSimMessage message;
    message.ClassName = kInFax;
    message.Subject = subject;
    // The body uses the same sender and page layout as the body in ReceivedFaxEntry.
    message.BodyText = QStringLiteral("Von: %1\nSeiten: 1\n\nFax received").arg(from);
    message.Created = created;
    message.BoxType = gwbIncoming;
    if (withTiff)
        message.Attachments << TGWSimAttachment{QStringLiteral("fax.tif"), FaxTiff(subject)};
    return message;
}

// The received fax "fax-1" as a post office file of the running program lists it.
inline QJsonObject ReceivedFaxEntry()
{
    return QJsonObject{
        {QStringLiteral("id"), QStringLiteral("fax-1")},
        {QStringLiteral("class"), kInFax},
        {QStringLiteral("subject"), QStringLiteral("Order 4711")},
        {QStringLiteral("body"), QStringLiteral("Von: 0301234567\nSeiten: 1\n\nFax received")},
        {QStringLiteral("created"), QStringLiteral("2026-12-14T09:30:00")},
        {QStringLiteral("attachments"),
         QJsonArray{QJsonObject{
             {QStringLiteral("name"), QStringLiteral("fax.tif")},
             {QStringLiteral("base64"), QString::fromLatin1(FaxTiff(QStringLiteral("Order 4711")).toBase64())}}}}};
}

inline std::shared_ptr<TGroupWiseSimulator> PostOffice()
{
    auto simulator = TGroupWiseSimulator::Create();
    simulator->AddAccount(QStringLiteral("Anna Berg"), kUser);
    return simulator;
}

inline IGWAccountPtr Login(const std::shared_ptr<TGroupWiseSimulator> &simulator)
{
    return simulator->NewSession()->Login();
}

} // namespace viewertest
