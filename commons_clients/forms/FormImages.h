#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>

// Pictures of the program's own windows: PNG (and GIF) files in the "Images" folder beside the
// program (or the add-in library), looked up by name without extension, ignoring case.
class TFormImages
{
public:
    static QString Folder();
    // Full path of the picture, empty when there is none.
    static QString Path(const QString &name);
    // A null image when the name is blank or the picture is missing.
    static QImage Load(const QString &name);
    static QPixmap LoadPixmap(const QString &name) { return QPixmap::fromImage(Load(name)); }
    // The picture as an icon that reads it only when it is first drawn; a null icon when missing.
    static QIcon LoadIcon(const QString &name);
    // The picture file at `path`, read as its extension says (another format is still found).
    static QImage Read(const QString &path);
};
