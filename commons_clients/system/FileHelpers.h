#pragma once

#include <QDateTime>
#include <QIcon>
#include <QString>

#include <functional>
#include <stdexcept>

// A temporary file name could not be had; the text says which.
class ETempFileError : public std::runtime_error
{
public:
    explicit ETempFileError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    QString Message() const { return m_message; }

private:
    QString m_message;
};

// Creates a new, empty file that did not exist before (exclusive create, mode 0600) and returns
// true; the function is replaced in tests.
using TExclusiveFileCreator = std::function<bool(const QString &path)>;
bool CreateFileExclusively(const QString &path);

// Creates "~<8 hex digits>" + pattern in the folder (the system temporary folder when none is
// given and the pattern names no folder) and returns its path; the counter starts at the tick
// count and grows by one per attempt. After 10001 failed attempts ETempFileError is thrown with
// "Temporary file "<path with {UniqueID}>" could not be created.".
QString CreateUniqueTempFile(const QString &pattern, const QString &folder = QString());
QString CreateUniqueTempFile(const QString &pattern, const QString &folder, const TExclusiveFileCreator &create,
                             quint32 firstCounter);

// A new empty file "~<id>.<extension>" in the system temporary folder, already created (so no
// other process can take the name); empty when none could be created.
QString GetTempFileNameWithExt(const QString &extension);

// Deletes the file and "<file without extension>.tmp"; failures are ignored.
void DeleteFileAndTmpTwin(const QString &file);

// Deletes the folder with everything in it (read-only entries too); symbolic links are removed,
// never followed. True when the folder itself is gone.
bool DeleteFolder(const QString &folder);

// Deletes the files (not subfolders) of the folder last written before `time`; false when the
// folder does not exist.
bool DeleteFilesOlderThan(const QString &folder, const QDateTime &time);

// Replaces \ / : * ? " < > | by `replacement`; a result longer than `maximumLength` keeps its
// extension and as much of the name as fits before it.
QString MakeValidFileName(const QString &name, const QString &replacement, int maximumLength);

// The text after the last "."; empty when there is none.
QString GetFileExtWithoutDot(const QString &name);

// Size of the file in bytes, -1 when it is missing.
qint64 GetFileSizeByName(const QString &file);

// The desktop's description of the file's type ("PDF document"); empty when it has none.
QString GetShellTypeName(const QString &file);

// The icon the desktop shows for the file's type; a null icon when there is none.
QIcon GetAssociatedIcon(const QString &file, int index = 0);

// bmp, dib, gif, tif, tiff, jpeg, jpe, jfif, jpg or png, ignoring case.
bool IsPictureFile(const QString &file);
// The extensions IsPictureFile takes, in lower case.
QStringList PictureFileExtensions();

// An icon from the program's resources (":/<name>" with or without .ico, .png or .svg); a null
// icon when the name is blank or no such resource exists.
QIcon LoadIconFromResource(const QString &name);
