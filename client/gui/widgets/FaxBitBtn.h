#pragma once

#include "client/gui/widgets/FaxBitBtnLayout.h"

#include <QAbstractButton>
#include <QImage>

// State of a two-image button while it is drawn.
enum TButtonState { bsUp = 0, bsDisabled = 1, bsDown = 2, bsExclusive = 3 };

// Push button of the client's own forms, drawn entirely by itself: the first picture always, the
// second on top while the button is pressed or down, and the caption. With a GroupIndex other than
// 0 it is a toggle button: of the buttons with the same group index under one parent at most one
// is down, and with AllowAllUp the down one can be released as well. Disabled, it shows its first
// picture grey and half transparent and its caption embossed.
class TFaxBitBtn : public QAbstractButton
{
    Q_OBJECT
public:
    explicit TFaxBitBtn(QWidget *parent = nullptr);

    QImage PNGImage1() const { return m_image1; }
    QImage PNGImage2() const { return m_image2; }
    // A null image empties the picture.
    void SetPNGImage1(const QImage &image);
    void SetPNGImage2(const QImage &image);
    int PNGImage1Left() const { return m_image1Left; }
    int PNGImage2Left() const { return m_image2Left; }
    void SetPNGImage1Left(int value);
    void SetPNGImage2Left(int value);
    int TextLeft() const { return m_textLeft; }
    int TextTop() const { return m_textTop; }
    void SetTextLeft(int value);
    void SetTextTop(int value);
    bool ShowText() const { return m_showText; }
    void SetShowText(bool value);
    bool ShowFocus() const { return m_showFocus; }
    void SetShowFocus(bool value);

    int GroupIndex() const { return m_groupIndex; }
    void SetGroupIndex(int value);
    bool AllowAllUp() const { return m_allowAllUp; }
    void SetAllowAllUp(bool value);
    bool Down() const { return m_down; }
    // Always up without a group; a down button whose group does not allow all up stays down.
    void SetDown(bool value);

    TButtonLayout Layout() const { return m_layout; }
    void SetLayout(TButtonLayout value);
    int Margin() const { return m_margin; }
    void SetMargin(int value);
    int Spacing() const { return m_spacing; }
    void SetSpacing(int value);
    bool WordWrap() const { return m_wordWrap; }
    void SetWordWrap(bool value);

    TButtonState State() const { return m_state; }
    bool MouseInControl() const { return m_mouseInControl; }
    bool IsFocused() const { return m_isFocused; }
    // The button is (or is no longer) the focused, default-styled button.
    void SetButtonStyle(bool isDefault);

    // The style's content rectangle of the button and the positions of the pictures and the
    // caption in it for the current size and texts.
    QRect ContentRect() const;
    TFaxBitBtnLayout ContentLayout(const QRect &content) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void TellGroup();
    void ButtonPressed(int groupIndex, TFaxBitBtn *sender);
    bool IsInside(QPoint position) const;
    int TextFlags() const;
    QSize TextSize(int width) const;
    void DrawContent(QPainter &painter, const QRect &content);

    QImage m_image1;
    QImage m_image2;
    QImage m_disabledImage1;
    bool m_mouseInControl = false;
    bool m_isFocused = false;
    int m_image1Left = -1;
    int m_image2Left = -1;
    int m_textLeft = -1;
    int m_textTop = -1;
    bool m_down = false;
    bool m_dragging = false;
    bool m_allowAllUp = false;
    int m_groupIndex = 0;
    bool m_showFocus = true;
    bool m_showText = true;
    TButtonState m_state = bsUp;
    TButtonLayout m_layout = blGlyphLeft;
    int m_margin = -1;
    int m_spacing = 4;
    bool m_wordWrap = false;
};
