#pragma once

#include <QPixmap>
#include <QPoint>
#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;
class TFaxBitBtn;

// The small panel a left click on the tray icon opens: new fax, journal and pending faxes. The
// journal buttons work only while the client reaches the fax server by address (setting IsIP).
// "Closing" only hides it; the main window creates it once and frees it at exit.
class TMainActionsForm : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kClientWidth = 285;
    static constexpr int kClientHeight = 138;

    // isIP: the IsIP setting; the settings store's unless a test gives its own.
    explicit TMainActionsForm(QWidget *parent = nullptr, std::function<bool()> isIP = {});

    // Button captions from the language texts (84, 166, 20056).
    void DesignLanguage();

    TFaxBitBtn *BtnNewFax() const { return m_btnNewFax; }
    TFaxBitBtn *BtnFaxJournal() const { return m_btnFaxJournal; }
    TFaxBitBtn *BtnPending() const { return m_btnPending; }
    QToolButton *BtnClose() const { return m_fbtnClose; }
    QLabel *LogoLabel() const { return m_lblLogo; }

    // Work area used for edge snapping; the primary screen's unless a test sets one.
    void SetWorkAreaProvider(std::function<QRect()> provider) { m_workArea = std::move(provider); }

signals:
    // The main window connects these to the controller (NewFax, ShowJournalForm,
    // ShowDetailedJournalForm(0, 0, pending)); the window has already hidden itself.
    void NewFaxRequested();
    void JournalRequested();
    void PendingRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    TFaxBitBtn *CreateButton(const QString &name, const QString &picture, int left);
    QRect WorkArea() const;

    QPixmap m_background;
    QLabel *m_lblLogo;
    TFaxBitBtn *m_btnNewFax;
    TFaxBitBtn *m_btnFaxJournal;
    TFaxBitBtn *m_btnPending;
    QToolButton *m_fbtnClose;
    QToolButton *m_fbtnMinimazed;
    std::function<bool()> m_isIP;
    std::function<QRect()> m_workArea;
    bool m_dragging = false;
    QPoint m_dragOffset;
};
