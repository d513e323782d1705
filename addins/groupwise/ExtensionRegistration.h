#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The extension's registration in the machine registry (HKEY_LOCAL_MACHINE): its class and ProgID
// under "SOFTWARE\Classes", and below the GroupWise extension keys, per data type, the objects the
// GroupWise client asks of it and the events it wants.
namespace ExtensionRegistration {

inline const QString kProgId = QStringLiteral("Quorvane.Server");
inline const QString kClassId = QStringLiteral("{8E2F6C1A-3B7D-4E59-A0C4-5D1F9B72E631}");
// The class of an earlier version, removed at registration.
inline const QString kEarlierClassId = QStringLiteral("{2C9A4F70-61B3-4D8E-9E25-7F0B3A6D1C48}");
inline const QString kDataTypesKey = QStringLiteral("SOFTWARE\\Novell\\GroupWise\\5.0\\C3PO\\DataTypes\\");
inline const QString kClassesKey = QStringLiteral("SOFTWARE\\Classes\\");

struct TDataTypeKeys
{
    QString dataType;
    QStringList objects;
    QStringList events;
};

// The data types written, in order.
const QList<TDataTypeKeys> &DataTypes();
// The data types whose keys unregistration removes (also task types never written).
QStringList RemovedDataTypes();

// The key "<data types>\<type>\Quorvane.Server".
QString ServerKey(const QString &dataType);

} // namespace ExtensionRegistration

// Writes the class registration (its result) and then the extension keys (whose errors are
// ignored). `libraryPath` is the library the class lives in.
bool DllRegisterServer(const QString &libraryPath);
// Removes the class registration (its result) and the extension keys of every data type.
bool DllUnregisterServer();
