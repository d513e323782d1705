/*
 * The icon engine reads its picture only when first drawn, yet then draws in normal and disabled
 * modes exactly what a plain QIcon of that picture does. LoadIcon gives a null icon for an unknown
 * name, and Read decodes a picture even when its file extension is wrong.
 */
#include "commons_clients/forms/FormImages.h"
#include "commons_clients/forms/PictureIconEngine.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The program icon is set at start but read only when something first draws it; then it draws as
// an icon made from the picture would.
TEST(FormImages, IconReadsItsPictureWhenFirstDrawn)
{
    const QString path = TFormImages::Path(QStringLiteral("program_icon"));
    ASSERT_FALSE(path.isEmpty());
    const QImage picture(path);
    ASSERT_FALSE(picture.isNull());
    const QIcon expected(QPixmap::fromImage(picture));

    TPictureIconEngine engine(path, picture.size());
    // The size given to the constructor is reported before anything is read, and only for Normal
    // mode.
    EXPECT_EQ(engine.availableSizes(QIcon::Normal, QIcon::Off), QList<QSize>{picture.size()});
    EXPECT_TRUE(engine.availableSizes(QIcon::Disabled, QIcon::Off).isEmpty());
    EXPECT_FALSE(engine.IsRead());
    // The disabled pixmap must also match the greyed image Qt makes from the picture.
    for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled})
        EXPECT_EQ(engine.pixmap(QSize(32, 32), mode, QIcon::Off).toImage(),
                  expected.pixmap(QSize(32, 32), mode).toImage());
    EXPECT_TRUE(engine.IsRead());

    const QIcon icon = TFormImages::LoadIcon(QStringLiteral("program_icon"));
    EXPECT_FALSE(icon.isNull());
    EXPECT_EQ(icon.availableSizes(), QList<QSize>{picture.size()});
    EXPECT_EQ(icon.pixmap(QSize(48, 48)).toImage(), expected.pixmap(QSize(48, 48)).toImage());
    EXPECT_TRUE(TFormImages::LoadIcon(QStringLiteral("no_such_picture")).isNull());
}

TEST(FormImages, APictureWhoseExtensionIsWrongIsStillRead)
{
    const QString path = TFormImages::Path(QStringLiteral("program_icon"));
    QTemporaryDir dir;
    // The icon's data is copied under a .gif name, and it must still decode to the same image.
    const QString misnamed = dir.filePath(QStringLiteral("icon.gif"));
    ASSERT_TRUE(QFile::copy(path, misnamed));
    EXPECT_EQ(TFormImages::Read(misnamed), QImage(path));
    EXPECT_EQ(TFormImages::Read(path), QImage(path));
}
