/*
 * Tests that a form is centred over its owner's top-level window or, with no owner, over the
 * primary screen's available area, and that the shared form background fills a whole window. The
 * background is the given picture stretched to the window, or the bar colour when the picture is
 * empty.
 */
#include "commons_clients/forms/FormPlacement.h"
#include "commons_clients/forms/FormBackground.h"
#include "commons_clients/forms/FormStyle.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Integer halves may put the middle half a pixel off either way.
void expectSameMiddle(const QRect &window, const QRect &area)
{
    // The bound of 2 lets x and y each be one pixel apart, as happens when sizes of different
    // parity round their centres differently.
    EXPECT_LE((window.center() - area.center()).manhattanLength(), 2)
        << window.center().x() << "," << window.center().y() << " vs " << area.center().x() << "," << area.center().y();
}

// A window that paints nothing but the shared background.
class PictureWindow : public QWidget
{
public:
    explicit PictureWindow(QPixmap picture) : m_picture(std::move(picture)) { resize(40, 30); }

protected:
    void paintEvent(QPaintEvent *) override { FormBackground::Paint(this, m_picture); }

private:
    QPixmap m_picture;
};

TEST(FormPlacement, CentresOnTheOwnersWindowOrTheScreen)
{
    QWidget owner;
    owner.setGeometry(100, 80, 600, 400);
    QWidget child(&owner);
    QWidget form;
    form.resize(200, 100);

    // A child control as owner: the form goes over the owner's whole window.
    FormPlacement::CentreOnOwner(&form, &child);
    // The expectation uses the owner's frame geometry, not the child's, so CentreOnOwner must
    // climb from the child control to its top-level window.
    expectSameMiddle(form.geometry(), owner.frameGeometry());

    FormPlacement::CentreOnOwner(&form, nullptr);
    const QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    expectSameMiddle(form.geometry(), screen->availableGeometry());

    // A null form must be accepted without a crash; nothing is checked after the call.
    FormPlacement::CentreOnOwner(nullptr, &owner);
}

TEST(FormBackground, PictureOrBarColour)
{
    QPixmap red(2, 2);
    red.fill(Qt::red);
    struct Case
    {
        const char *name;
        QPixmap picture;
        QColor expected;
    };
    // Both corners of the 40x30 window are checked, so the 2x2 picture must be stretched over all
    // of it; an empty pixmap must give the bar colour instead.
    const Case cases[] = {{"picture stretched", red, Qt::red}, {"missing picture", QPixmap(), TFormStyle::BarColor()}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PictureWindow window(c.picture);
        const QImage image = window.grab().toImage();
        EXPECT_EQ(image.pixelColor(0, 0), c.expected);
        EXPECT_EQ(image.pixelColor(image.width() - 1, image.height() - 1), c.expected);
    }
}

} // namespace
