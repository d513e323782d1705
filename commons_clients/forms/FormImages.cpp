#include "commons_clients/forms/FormImages.h"

#include "commons_clients/system/CommonsLog.h"
#include "platform/system/ModulePaths.h"

#include <QDir>
#include <QFileInfo>

QString TFormImages::Folder() { return ModuleDataFolder() + QStringLiteral("Images"); }

QString TFormImages::Path(const QString &name)
{
    const QString wanted = name.trimmed();
    if (wanted.isEmpty())
        return QString();
    const QDir dir(Folder());
    const QFileInfoList entries = dir.entryInfoList(QDir::Files);
    for (const QFileInfo &entry : entries) {
        if (entry.completeBaseName().compare(wanted, Qt::CaseInsensitive) == 0)
            return entry.absoluteFilePath();
    }
    qCWarning(lcCommons).noquote() << "Picture" << wanted << "not found in" << dir.path();
    return QString();
}

QImage TFormImages::Load(const QString &name)
{
    const QString path = Path(name);
    if (path.isEmpty())
        return QImage();
    qCDebug(lcCommons).noquote() << "Picture loaded from" << path;
    return QImage(path);
}
