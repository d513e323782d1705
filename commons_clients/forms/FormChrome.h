#pragma once

#include "commons_clients/forms/CaptionGeometry.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

class QPainter;

// The dark caption bar, border and caption buttons of the program's own windows. It makes its
// top-level host frameless, keeps the host's contents margins clear of the frame and paints the
// frame over the host's background; dialogs and main windows alike get it by creating one with
// themselves as host. Moving by the caption snaps to the edges of the work area; maximising fills
// the work area.
class TFormChrome : public QObject
{
    Q_OBJECT
public:
    explicit TFormChrome(QWidget *host);

    bool ShowCloseButton() const { return m_flags.showClose; }
    bool ShowExpandButton() const { return m_flags.showExpand; }
    bool ShowCollapseButton() const { return m_flags.showCollapse; }
    bool CanResize() const { return m_flags.canResize; }
    bool ShowCaption() const { return m_showCaption; }
    // Each setter does nothing when the value is unchanged, else stores it and repaints the frame.
    void SetShowCloseButton(bool value);
    void SetShowExpandButton(bool value);
    void SetShowCollapseButton(bool value);
    void SetCanResize(bool value);
    void SetShowCaption(bool value);

    TCaptionGeometry Geometry() const;
    // The mouse is over that button and its highlighted picture is shown.
    bool IsButtonFocused(TCaptionHit button) const;
    // How often a property change asked for the frame to be repainted.
    int FrameRepaintRequests() const { return m_frameRepaintRequests; }

    bool IsMaximised() const { return m_maximised; }
    // The caption buttons' actions: maximise to the work area or restore, minimise.
    void ToggleMaximised();
    void Minimise();

    // Work area used for snapping and maximising; the primary screen's unless a test sets one.
    void SetWorkAreaProvider(std::function<QRect()> provider) { m_workArea = std::move(provider); }
    QRect WorkArea() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void PaintFrame(QPainter &painter) const;
    void PaintButton(QPainter &painter, const QRect &rect, const char *name, bool focused) const;
    void SetFlag(bool &flag, bool value);
    void UpdateHover(QPoint position);
    bool PressAt(QPoint position, QPoint globalPosition);
    void ApplyMargins();

    QPointer<QWidget> m_host;
    TCaptionGeometry::TFlags m_flags;
    bool m_showCaption = true;
    bool m_closeFocused = false;
    bool m_expandFocused = false;
    bool m_collapseFocused = false;
    bool m_dragging = false;
    QPoint m_dragOffset;
    bool m_maximised = false;
    QRect m_normalGeometry;
    int m_frameRepaintRequests = 0;
    std::function<QRect()> m_workArea;
};
