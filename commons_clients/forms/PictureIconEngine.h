#pragma once

#include <QIcon>
#include <QIconEngine>

#include <optional>

// An icon of one picture file, read the first time it is drawn or asked for a pixmap; until then
// it knows only the picture's size. The program icon is set at start, but a tray client may show
// nothing for a long time, and an offscreen one never. Once read it is exactly QIcon(pixmap).
class TPictureIconEngine : public QIconEngine
{
public:
    TPictureIconEngine(QString path, QSize size) : m_path(std::move(path)), m_size(size) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("TPictureIconEngine"); }
    QIconEngine *clone() const override { return new TPictureIconEngine(*this); }

    bool IsRead() const { return m_icon.has_value(); }

private:
    const QIcon &icon();

    QString m_path;
    QSize m_size;
    std::optional<QIcon> m_icon;
};
