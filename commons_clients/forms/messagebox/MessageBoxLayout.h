#pragma once

#include <QList>
#include <QRect>
#include <QSize>

// Placement of the message box's text and buttons in its client area.
struct TMessageBoxLayout
{
    static constexpr int kClientWidth = 384;
    static constexpr int kClientHeight = 100;
    static constexpr int kIconLeft = 10;
    static constexpr int kIconTop = 10;
    static constexpr int kIconSize = 32;
    static constexpr int kTextLeft = 52;
    static constexpr int kTextTop = 10;
    static constexpr int kTextWidth = kClientWidth - kTextLeft - 10;
    static constexpr int kButtonWidth = 75;
    static constexpr int kButtonHeight = 25;
    static constexpr int kButtonGap = 5;
    static constexpr int kBottomGap = 10;
    static constexpr int kTextPadding = 10;

    QSize clientSize;
    QRect textRect;
    QList<QRect> buttons;

    // Buttons are widened (never narrowed) to their text plus 10 pixels and centred with 5 pixels
    // between them; the text is centred in the space above the buttons. A text or a row of buttons
    // too large for the designed size makes the box grow instead of hiding part of it.
    static TMessageBoxLayout Compute(int textHeight, const QList<int> &buttonTextWidths);
};
