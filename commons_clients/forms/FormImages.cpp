#include "commons_clients/forms/FormImages.h"

#include "commons_clients/forms/PictureIconEngine.h"
#include "commons_clients/system/CommonsLog.h"
#include "platform/system/ModulePaths.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>

namespace {

// Read as its extension says: a reader left to guess loads every picture plug-in of Qt to ask
// each whether it knows the file, which costs about as much as decoding the picture.
void readAsNamed(QImageReader &reader, const QString &path)
{
    reader.setFileName(path);
    reader.setFormat(QFileInfo(path).suffix().toLower().toLatin1());
    reader.setAutoDetectImageFormat(false);
}

} // namespace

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
    return Read(path);
}

QImage TFormImages::Read(const QString &path)
{
    QImageReader reader;
    readAsNamed(reader, path);
    QImage image = reader.read();
    return image.isNull() ? QImage(path) : image;
}

QIcon TFormImages::LoadIcon(const QString &name)
{
    const QString path = Path(name);
    if (path.isEmpty())
        return QIcon();
    QImageReader reader;
    readAsNamed(reader, path);
    const QSize size = reader.size(); // from the file's header
    if (!size.isValid())
        return QIcon(QPixmap::fromImage(Read(path)));
    return QIcon(new TPictureIconEngine(path, size));
}
