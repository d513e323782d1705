#include "platform/system/PortHolder.h"

#include <QFile>
#include <QList>

#include <pwd.h>
#include <vector>

namespace PortHolder {

namespace {

// The kernel's socket tables are small text files; more than this is not read.
constexpr qint64 kMaxTableBytes = 16 * 1024 * 1024;
constexpr const char *kListenState = "0A";

std::optional<uid_t> listenerIn(const QString &table, quint16 port)
{
    QFile file(table);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray wantedPort = QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    qint64 read = 0;
    bool header = true;
    // The kernel's files report no size: read until a read gives nothing.
    while (read < kMaxTableBytes) {
        const QByteArray line = file.readLine(4096);
        if (line.isEmpty())
            break;
        read += line.size();
        if (header) {
            header = false;
            continue;
        }
        // sl local_address rem_address st tx:rx tr:when retrnsmt uid ...
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 8 || fields[3] != kListenState)
            continue;
        const qsizetype colon = fields[1].lastIndexOf(':');
        if (colon < 0 || fields[1].mid(colon + 1) != wantedPort)
            continue;
        bool ok = false;
        const uint uid = fields[7].toUInt(&ok);
        if (ok)
            return uid_t(uid);
    }
    return std::nullopt;
}

} // namespace

std::optional<uid_t> ListeningUser(quint16 port)
{
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"})
        if (const std::optional<uid_t> uid = listenerIn(QString::fromLatin1(table), port))
            return uid;
    return std::nullopt;
}

QString UserName(uid_t uid)
{
    passwd entry{};
    passwd *found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

} // namespace PortHolder
