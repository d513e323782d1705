/*
 * Builds the frameless tray action panel: a logo label, three picture buttons in one row and a
 * close button, with captions from the language texts. Each action button hides the panel before
 * it emits its request signal, so the receiver opens its window with the panel already gone. Every
 * show re-reads the IsIP check and enables or disables the journal and pending buttons. Closing is
 * turned into hiding. A left press on the background starts a drag that follows the mouse, snaps
 * to the work area and ends on release.
 */
#include "client/gui/tray/MainActionsForm.h"

#include "client/gui/widgets/FaxBitBtn.h"
#include "commons_clients/forms/FormBackground.h"
#include "commons_clients/forms/FormImages.h"
#include "commons_clients/forms/FormStyle.h"
#include "commons_clients/forms/FormTexts.h"
#include "commons_clients/forms/WindowRegion.h"
#include "commons_clients/forms/WorkAreaSnap.h"
#include "commons_clients/settings/Settings.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QToolButton>

namespace {
// Language text numbers for the three button captions, read by DesignLanguage.
constexpr int kTextNewFax = 84;
constexpr int kTextJournal = 166;
constexpr int kTextPending = 20056;
// All three buttons sit at y 52 and are 84 by 75. Their left edges 9, 100 and 191 leave 7 pixels
// between buttons (9 + 84 = 93, and 100 - 93 = 7). The last button ends at 275, 10 pixels short of
// the 285-pixel width.
constexpr int kButtonTop = 52;
constexpr QSize kButtonSize(84, 75);

// The default IsIP reader. A settings read that throws an std::exception counts as false, so the
// journal buttons stay disabled and showing the panel does not fail.
bool ReadIsIP()
{
    try {
        return GetIsIP();
    } catch (const std::exception &) {
        return false;
    }
}
} // namespace

// An empty isIP function is replaced by ReadIsIP, so m_isIP can always be called in showEvent.
TMainActionsForm::TMainActionsForm(QWidget *parent, std::function<bool()> isIP)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      m_background(TFormImages::LoadPixmap(QStringLiteral("mainactions_background"))), m_lblLogo(new QLabel(this)),
      m_btnNewFax(nullptr), m_btnFaxJournal(nullptr), m_btnPending(nullptr), m_fbtnClose(new QToolButton(this)),
      m_fbtnMinimazed(new QToolButton(this)), m_isIP(isIP ? std::move(isIP) : std::function<bool()>(ReadIsIP))
{
    setObjectName(QStringLiteral("TMainActionsForm"));
    setWindowTitle(QStringLiteral("Quorvane Client"));
    setFixedSize(kClientWidth, kClientHeight);
    setFont(TFormStyle::FormFont());
    // Cuts rounded corners of radius 4 out of the fixed 285 by 138 window.
    setMask(RoundedWindowRegion(size(), 4, 4));

    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, TFormStyle::CaptionTextColor());
    pal.setColor(QPalette::ButtonText, TFormStyle::CaptionTextColor());
    pal.setColor(QPalette::Button, QColor(86, 94, 98));
    pal.setColor(QPalette::Light, QColor(120, 128, 132));
    pal.setColor(QPalette::Dark, QColor(40, 44, 46));
    setPalette(pal);

    m_lblLogo->setObjectName(QStringLiteral("lblLogo"));
    m_lblLogo->setText(QStringLiteral("Quorvane"));
    m_lblLogo->setFont(TFormStyle::Font(QStringLiteral("Verdana"), 12, true));
    m_lblLogo->setGeometry(44, 8, 180, 28);
    // Presses on the title move the window like presses on the background.
    m_lblLogo->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_btnNewFax = CreateButton(QStringLiteral("btnNewFax"), QStringLiteral("mainactions_newfax"), 9);
    m_btnFaxJournal = CreateButton(QStringLiteral("btnFaxJournal"), QStringLiteral("mainactions_journal"), 100);
    m_btnPending = CreateButton(QStringLiteral("btnPending"), QStringLiteral("mainactions_pending"), 191);
    connect(m_btnNewFax, &TFaxBitBtn::clicked, this, [this] {
        hide();
        emit NewFaxRequested();
    });
    connect(m_btnFaxJournal, &TFaxBitBtn::clicked, this, [this] {
        hide();
        emit JournalRequested();
    });
    connect(m_btnPending, &TFaxBitBtn::clicked, this, [this] {
        hide();
        emit PendingRequested();
    });

    m_fbtnClose->setObjectName(QStringLiteral("fbtnClose"));
    m_fbtnClose->setText(QStringLiteral("X"));
    m_fbtnClose->setAutoRaise(true);
    m_fbtnClose->setGeometry(kClientWidth - 28, 8, 20, 20);
    m_fbtnClose->setFocusPolicy(Qt::NoFocus);
    // The close button only hides the panel; the object and its buttons live on for the next show.
    connect(m_fbtnClose, &QToolButton::clicked, this, &QWidget::hide);
    m_fbtnMinimazed->setObjectName(QStringLiteral("fbtnMinimazed"));
    m_fbtnMinimazed->setText(QStringLiteral("_"));
    m_fbtnMinimazed->setGeometry(kClientWidth - 50, 8, 20, 20);
    // The minimise button is created but stays disabled and hidden.
    m_fbtnMinimazed->setEnabled(false);
    m_fbtnMinimazed->hide();

    // Runs after CreateButton has set all three button pointers, which DesignLanguage
    // dereferences.
    DesignLanguage();
    // Centres the panel on the primary screen. For a 1920 by 1080 screen the centre is (959, 539);
    // minus (142, 69) the panel goes to (817, 470). Without a primary screen the panel keeps its
    // default position.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - QPoint(kClientWidth / 2, kClientHeight / 2));
}

TFaxBitBtn *TMainActionsForm::CreateButton(const QString &name, const QString &picture, int left)
{
    auto *button = new TFaxBitBtn(this);
    button->setObjectName(name);
    button->setGeometry(QRect(QPoint(left, kButtonTop), kButtonSize));
    // Verdana 8 keeps the longer captions inside the 84-pixel buttons; one longer than the button
    // is wide ("Ausstehende Faxe") takes a second line.
    button->setFont(TFormStyle::Font(QStringLiteral("Verdana"), 8));
    button->SetWordWrap(true);
    button->SetLayout(blGlyphTop);
    // room for the picture and two lines of caption
    button->SetMargin(3);
    button->SetSpacing(2);
    button->SetPNGImage1(TFormImages::Load(picture));
    button->SetPNGImage2(TFormImages::Load(QStringLiteral("mainactions_down")));
    return button;
}

void TMainActionsForm::DesignLanguage()
{
    m_btnNewFax->setText(FormText(kTextNewFax));
    m_btnFaxJournal->setText(FormText(kTextJournal));
    m_btnPending->setText(FormText(kTextPending));
}

// A provider set by SetWorkAreaProvider wins; otherwise the primary screen's work area is used.
QRect TMainActionsForm::WorkArea() const { return m_workArea ? m_workArea() : PrimaryWorkArea(); }

void TMainActionsForm::showEvent(QShowEvent *event)
{
    // Read on every show, so a changed IsIP setting takes effect the next time the panel opens.
    const bool isIP = m_isIP();
    m_btnFaxJournal->setEnabled(isIP);
    m_btnPending->setEnabled(isIP);
    QWidget::showEvent(event);
}

void TMainActionsForm::closeEvent(QCloseEvent *event)
{
    // Ignoring the event keeps the window open, and hiding it is the only effect, so the same
    // object can be shown again.
    event->ignore();
    hide();
}

void TMainActionsForm::paintEvent(QPaintEvent *) { FormBackground::Paint(this, m_background); }

void TMainActionsForm::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Stores the distance from the window's top-left to the press point. A press at global (500,
    // 300) on a window at (450, 280) stores (50, 20), so the window does not jump under the
    // cursor.
    m_dragging = true;
    m_dragOffset = event->globalPosition().toPoint() - pos();
}

void TMainActionsForm::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // The window's rectangle as if it followed the cursor freely. SnapToWorkArea then adjusts it
    // against the work area.
    const QRect target(event->globalPosition().toPoint() - m_dragOffset, size());
    move(SnapToWorkArea(target, WorkArea()));
}

void TMainActionsForm::mouseReleaseEvent(QMouseEvent *event)
{
    // A release of any button ends the drag, not only the left one.
    m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}
