/*
 * Places the icon-side text and a centred row of buttons in the box's client area, growing the
 * designed size when the text or the buttons need more room.
 */
#include "commons_clients/forms/messagebox/MessageBoxLayout.h"

#include <QtGlobal>

TMessageBoxLayout TMessageBoxLayout::Compute(int textHeight, const QList<int> &buttonTextWidths)
{
    TMessageBoxLayout layout;
    QList<int> widths;
    int rowWidth = 0;
    for (int textWidth : buttonTextWidths) {
        widths << qMax(kButtonWidth, textWidth + kTextPadding);
        rowWidth += widths.last();
    }
    if (!widths.isEmpty())
        rowWidth += kButtonGap * (widths.size() - 1);

    // Keeps 10 pixels on each side of the row: two buttons of 75 and 90 give a row of 170, so the
    // width stays 384.
    const int width = qMax(kClientWidth, rowWidth + 2 * kIconLeft);
    int buttonTop = kClientHeight - kBottomGap - kButtonHeight;
    int textTop = kTextTop;
    // With the buttons at 65, a text 13 high is centred at 26. A text 65 high leaves no room, so
    // the buttons move to 85 and the client grows to 120 high.
    if (buttonTop - textHeight > 0)
        textTop = (buttonTop - textHeight) / 2;
    else
        buttonTop = kTextTop + textHeight + kBottomGap;
    layout.clientSize = QSize(width, buttonTop + kButtonHeight + kBottomGap);
    layout.textRect = QRect(kTextLeft, textTop, width - kTextLeft - 10, textHeight);

    // For a row of 170 in a width of 384, the first button starts at 107.
    int left = (width - rowWidth) / 2;
    for (int w : widths) {
        layout.buttons << QRect(left, buttonTop, w, kButtonHeight);
        left += w + kButtonGap;
    }
    return layout;
}
