/*
 * Implements the lazy picture icon. Every drawing and pixmap call goes through icon(), which reads
 * the file into a QIcon on first use and keeps it. Until that happens, availableSizes answers from
 * the stored size alone.
 */
#include "commons_clients/forms/PictureIconEngine.h"

#include "commons_clients/forms/FormImages.h"

const QIcon &TPictureIconEngine::icon()
{
    // The read happens only once. Even a file that cannot be read leaves a stored QIcon behind, so
    // it is not tried again.
    if (!m_icon)
        m_icon = QIcon(QPixmap::fromImage(TFormImages::Read(m_path)));
    return *m_icon;
}

void TPictureIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state)
{
    icon().paint(painter, rect, Qt::AlignCenter, mode, state);
}

QSize TPictureIconEngine::actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    return icon().actualSize(size, mode, state);
}

QPixmap TPictureIconEngine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    return icon().pixmap(size, mode, state);
}

QPixmap TPictureIconEngine::scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale)
{
    // QIcon::pixmap takes the device pixel ratio before mode and state, which is a different order
    // from the engine's own arguments.
    return icon().pixmap(size, scale, mode, state);
}

QList<QSize> TPictureIconEngine::availableSizes(QIcon::Mode mode, QIcon::State state)
{
    // A pixmap icon has its one size in the normal mode and state only.
    if (m_icon)
        return m_icon->availableSizes(mode, state);
    return mode == QIcon::Normal && state == QIcon::Off ? QList<QSize>{m_size} : QList<QSize>{};
}
