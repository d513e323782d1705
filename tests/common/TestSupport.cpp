#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qvtest {

Sandbox::Sandbox()
{
    const QString r = m_dir.path();
    for (const char *sub : {"home", "config", "data", "runtime", "tmp", "machine"})
        QDir(r).mkpath(QString::fromLatin1(sub));
    QFile::setPermissions(r + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setVar("HOME", r + "/home");
    setVar("XDG_CONFIG_HOME", r + "/config");
    setVar("XDG_DATA_HOME", r + "/data");
    setVar("XDG_RUNTIME_DIR", r + "/runtime");
    setVar("TMPDIR", r + "/tmp");
    setVar("QUORVANE_MACHINE_REGISTRY", machineRegistryFile());
    setVar("QUORVANE_USER_REGISTRY", userRegistryFile());
    for (const char *name : {"TEMP", "ALLUSERSPROFILE", "LOCALAPPDATA", "APPDATA", "USERPROFILE"})
        setVar(name, QString());
}

Sandbox::~Sandbox()
{
    for (const auto &[name, value] : m_saved)
        qputenv(name.constData(), value);
    for (const QByteArray &name : m_unset)
        qunsetenv(name.constData());
}

QString Sandbox::machineRegistryFile() const { return m_dir.path() + "/machine/registry.ini"; }
QString Sandbox::userRegistryFile() const { return m_dir.path() + "/config/quorvane/registry.ini"; }

void Sandbox::setVar(const char *name, const QString &value)
{
    if (qEnvironmentVariableIsSet(name))
        m_saved.append({QByteArray(name), qgetenv(name)});
    else
        m_unset.append(QByteArray(name));
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value.toUtf8());
}

QString sourcePath(const QString &relative) { return QStringLiteral(QV_SOURCE_DIR "/") + relative; }
QString binaryPath(const QString &relative) { return QStringLiteral(QV_BINARY_DIR "/") + relative; }

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

} // namespace qvtest
