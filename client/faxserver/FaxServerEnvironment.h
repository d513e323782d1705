#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

// What the fax-server features (template and extension lists, journals, order commands) take
// from the rest of the program: the settings, the folders, the signed-in mailbox owner and the
// clock. The controller fills it; tests fill it by hand.
struct TFaxServerEnvironment
{
    std::function<bool()> IsIP;
    std::function<QString()> ServerIP;
    std::function<int()> ServerPort;
    // Work temporary folder and templates folder, each with a trailing separator.
    std::function<QString()> WorkTempFolder;
    std::function<QString()> TemplatesFolder;
    std::function<int()> DefaultTemplateClient;
    std::function<int()> DefaultEnclosuTemplate;
    // E-mail address of the mailbox owner; empty while the transport is not connected.
    std::function<QString()> OwnerEmail;
    std::function<QDateTime()> Now;
    // A scan-folder job is being processed, and the scan-engine log that then receives errors.
    std::function<bool()> ScanJobRunning;
    std::function<void(const QString &line, int level)> ScanLog;

    // Fixed values: no fax server over TCP, port 13000, folders below the system temporary
    // folder, the pseudo template ids, no owner. Tests start from here.
    static TFaxServerEnvironment Defaults();
    // The program's settings for the keys above; a settings store that cannot be read gives the
    // fixed values. Owner, clock and scan log stay as in Defaults() until the controller sets them.
    static TFaxServerEnvironment FromSettings();

    // A file of that name in the folder; empty when the folder is unknown (never a root path).
    static QString FileInFolder(const QString &folder, const QString &name);
    QString WorkFile(const QString &name) const { return FileInFolder(WorkTempFolder(), name); }
};
