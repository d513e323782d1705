#include "addins/word/MassFaxRunFiles.h"

#include "commons_clients/records/FaxEx.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <sys/stat.h>

TMassFaxRunFiles TMassFaxRunFiles::Create(const QString &workFolder)
{
    if (workFolder.isEmpty())
        return {};
    // Not the mass-fax id: that one travels in the fax order, this one only names files.
    TMassFaxRunFiles files(workFolder, QUuid::createUuid().toString(QUuid::Id128).left(16));
    const QByteArray folder = QFile::encodeName(files.MergedFolder());
    if (::mkdir(folder.constData(), 0700) != 0)
        return {};
    return files;
}

QString TMassFaxRunFiles::MergedFolder() const { return m_workFolder + QStringLiteral("bmSerienfax-%1/").arg(m_run); }

QString TMassFaxRunFiles::JobFileName() const { return TFaxEx::JobFileName(m_run); }

QString TMassFaxRunFiles::JobFilePath() const { return m_workFolder + JobFileName(); }

void TMassFaxRunFiles::Remove() const
{
    if (IsEmpty())
        return;
    QFile::remove(JobFilePath());
    QDir(MergedFolder()).removeRecursively();
}
