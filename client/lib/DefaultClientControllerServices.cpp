/*
 * Fills a TClientControllerServices with the client's default implementations. These are settings
 * getters wrapped in lambdas, folders relative to the program, and local helpers for the per-user
 * work folder, date-and-time parsing and text splitting. Each entry is a callable or shared object
 * that the controller calls later. Only the dialogs object and the transport factory are created
 * here.
 */
#include "ClientControllerServices.h"

#include "QtClientDialogs.h"
#include "Settings.h"
#include "TransportLayerAdapter.h"
#include "UserFolders.h"

#include <QCoreApplication>
#include <QDir>


namespace {

// TODO(merge): the folder and text helpers of commons_clients replace these stand-ins once they
// are on main; until then they follow the same rules for the cases the client uses.
QString perUserWorkFolder()
{
    const QString base = UserFolders::UserTempFolder();
    if (base.isEmpty())
        return QString();
    // The work folder is a fixed subfolder of the user's temp folder. The result is an empty
    // string when there is no temp folder or when EnsurePrivateFolder fails.
    const QString work = base + QStringLiteral("Brimo/");
    return UserFolders::EnsurePrivateFolder(work) ? work : QString();
}

// Splits at every character found in delimiters and trims each piece. Blank text gives no parts,
// and neighbouring delimiters give an empty part. For example, with "," the text " a , ,b " gives
// "a", "" and "b".
QStringList splitTrimmed(const QString &delimiters, const QString &text)
{
    QStringList parts;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return parts;
    QString piece;
    for (const QChar c : trimmed) {
        if (delimiters.contains(c)) {
            parts.append(piece.trimmed());
            piece.clear();
        } else {
            piece.append(c);
        }
    }
    parts.append(piece.trimmed());
    return parts;
}

// Accepts yyyyMMdd, or yyyyMMdd;HH:mm, where a missing time means midnight and the character
// between hour and minute is not checked. It returns 1 and sets result. It returns -1 and leaves
// result unchanged when a part has the wrong length, is not numeric, or is not a valid date or
// time.
int parseDelay(const QString &text, QDateTime &result)
{
    const qsizetype at = text.indexOf(QLatin1Char(';'));
    const QString datePart = (at < 0 ? text : text.left(at)).trimmed();
    const QString timePart = at < 0 ? QStringLiteral("00:00") : text.mid(at + 1).trimmed();
    if (datePart.size() != 8 || timePart.size() != 5)
        return -1;
    bool ok[5] = {};
    const int year = datePart.mid(0, 4).toInt(&ok[0]);
    const int month = datePart.mid(4, 2).toInt(&ok[1]);
    const int day = datePart.mid(6, 2).toInt(&ok[2]);
    const int hour = timePart.mid(0, 2).toInt(&ok[3]);
    const int minute = timePart.mid(3, 2).toInt(&ok[4]);
    for (bool b : ok)
        if (!b)
            return -1;
    const QDate date(year, month, day);
    const QTime time(hour, minute);
    if (!date.isValid() || !time.isValid())
        return -1;
    result = QDateTime(date, time);
    return 1;
}

} // namespace

TClientControllerServices DefaultClientControllerServices()
{
    TClientControllerServices services;
    services.GetFaxserver = [] { return GetFaxserver(); };
    services.GetIsIP = [] { return GetIsIP(); };
    services.GetLanguage = [] { return GetLanguage(); };
    services.GetAutostart = [] { return GetAutostart(); };
    services.GetSplash = [] { return GetSplash(); };
    services.GetScanEngineEnabled = [] { return GetScanEngineEnabled(); };
    services.GetScanDir = [] { return GetScanDir(); };
    services.GetErrorDir = [] { return GetErrorDir(); };
    services.GetAccountType = [] { return int(GetAccountType()); };
    services.SetQuorvaneClientPath = [](const QString &path) { SetQuorvaneClientPath(path); };
    services.GetWorkTempFolder = perUserWorkFolder;
    // Templates are looked up in a templates folder beside the executable; the path ends with a
    // slash.
    services.GetTemplatesFolder = [] { return QCoreApplication::applicationDirPath() + QStringLiteral("/templates/"); };
    services.ProgramFolder = [] { return QCoreApplication::applicationDirPath(); };
    services.ParseDateTimeText = parseDelay;
    services.SplitFromRight = splitTrimmed;
    services.GetWordVersion = [] { return QString(); };
    services.DeleteFolder = [](const QString &folder) { return QDir(folder).removeRecursively(); };
    services.Dialogs = std::make_shared<TQtClientDialogs>();
    services.TransportFactory = std::make_shared<TTransportLayerFactoryAdapter>();
    return services;
}
