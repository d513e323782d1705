// Scales the program icon (data/Images/program_icon.png) to the hicolor theme's sizes.
#include <QGuiApplication>
#include <QImage>

#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // The arguments are checked only after QGuiApplication exists. Exit code 2 marks wrong usage,
    // and 1 marks an unreadable icon or a failed write.
    if (argc != 3) {
        std::fprintf(stderr, "usage: draw-icons ICON.png OUTPUT-FOLDER\n");
        return 2;
    }
    const QImage icon(QString::fromLocal8Bit(argv[1]));
    if (icon.isNull())
        return 1;
    // Each size is written as quorvane-client-<size>.png. KeepAspectRatio keeps a non-square icon
    // within size × size.
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QImage scaled = icon.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (!scaled.save(QStringLiteral("%1/quorvane-client-%2.png").arg(QString::fromLocal8Bit(argv[2])).arg(size)))
            return 1;
    }
    return 0;
}
