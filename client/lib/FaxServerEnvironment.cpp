/*
 * Builds a TFaxServerEnvironment whose every hook is a fixed lambda: no IP connection, port 13000,
 * folders under the system temp path, the wall clock for Now, no running scan job and a scan log
 * that discards what it is given.
 */
#include "FaxServerEnvironment.h"

#include <QDir>

TFaxServerEnvironment TFaxServerEnvironment::Defaults()
{
    TFaxServerEnvironment env;
    env.IsIP = [] { return false; };
    env.ServerIP = [] { return QString(); };
    env.ServerPort = [] { return 13000; };
    // The folder ends in "/", as does the templates folder below.
    env.WorkTempFolder = [] { return QDir::tempPath() + QStringLiteral("/"); };
    env.TemplatesFolder = [] { return QDir::tempPath() + QStringLiteral("/templates/"); };
    env.DefaultTemplateClient = [] { return -5; };
    env.DefaultEnclosuTemplate = [] { return -4; };
    env.OwnerEmail = [] { return QString(); };
    env.Now = [] { return QDateTime::currentDateTime(); };
    env.ScanJobRunning = [] { return false; };
    env.ScanLog = [](const QString &, int) {};
    return env;
}
