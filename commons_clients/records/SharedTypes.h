#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Mail transport kind; the ordinal is what the AccountType setting stores.
enum TTypeOfConnection { GWConnection = 0, GMailConnection = 1, ExchangeConnection = 2, SMTPConnection = 3 };

// Virtual-printer kind; the ordinal is what the PrinterType setting stores.
enum TPrinterKind { pkBlackIcePrinter = 0, pkPDFCreatorPrinter = 1, pkCommonTIFFPrinter = 2, pkUnknown = 3 };

// Fax resolution, numbered like the SendQualitaet setting.
enum TPrintQuality { LowPrintQuality = 0, HighPrintQuality = 1 };

struct TOwnerInfo
{
    QString DisplayName;
    QString EmailAddress;
};

// Short form of a contact for name completion.
struct THintEntry
{
    QString Name;
    QString Email;
    QString Fax;
    QString OfficeFax;
    QString HomeFax;
    QString Phone;
    QString Organization;
};
using THintEntries = QList<THintEntry>;

struct TAddressBookFieldName
{
    qint32 ID = 0;
    QByteArray NameLocal;
};
using TAddressBookFieldNames = QList<TAddressBookFieldName>;

// Raised for a captured print job: page bitmaps, their text files, a caption.
using TConvertedReadyEvent =
    std::function<void(const QStringList &bmpList, const QStringList &txtList, const QString &tifNameCaption)>;
using TPrintEndEvent = TConvertedReadyEvent;

// Progress of an address-book load, 0 to 100.
using TLoadingAddressBookProgressEvent = std::function<void(const QString &addressBookName, quint8 progressPercent)>;
