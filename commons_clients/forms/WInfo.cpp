/*
 * Builds the about box as a fixed-size borderless dialog with rounded corners, painted from a
 * background picture, with labels at fixed positions for version, notice and link plus a close
 * button. The version comes from an injected reader or from parsing the application's version
 * text. The link opener can also be injected, so a click can be checked without a browser. Escape
 * and reject do nothing, so only Enter and the close button accept.
 */
#include "commons_clients/forms/WInfo.h"

#include "commons_clients/forms/FormBackground.h"
#include "commons_clients/forms/FormImages.h"
#include "commons_clients/forms/FormPlacement.h"
#include "commons_clients/forms/FormStyle.h"
#include "commons_clients/forms/FormTexts.h"
#include "commons_clients/forms/WindowRegion.h"
#include "commons_clients/texts/TextFormat.h"

#include <QCoreApplication>
#include <QDate>
#include <QDesktopServices>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>

namespace {

constexpr int kCornerEllipse = 20; // corners of radius 10
const char kMakerName[] = "Dravik";
const char kWebSite[] = "https://www.dravik.example/";
// The maker's notice in the program's language; its English wording where no language is loaded.
constexpr int kNoticeText = 90780;
// FormatText fills the two %s with the year and the maker's name, in that order; a translated
// notice gets the same two values.
const char kNoticeEnglish[] = "\u00a9 %s %s. All rights reserved.";

// Drawn bold; bold and underlined while the mouse is over it; a click opens the web site.
class TLinkLabel : public QLabel
{
public:
    TLinkLabel(const QString &text, std::function<void()> onClick, QWidget *parent)
        : QLabel(text, parent), m_onClick(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
        // Called here so the label is bold from the start, not only after the first hover.
        SetHot(false);
    }

protected:
    void enterEvent(QEnterEvent *) override { SetHot(true); }
    void leaveEvent(QEvent *) override { SetHot(false); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A click counts only when the button is released over the label, so dragging off the
        // label cancels it.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onClick();
    }

private:
    void SetHot(bool hot)
    {
        QFont f = font();
        // Bold stays on in both states; only the underline follows the hover.
        f.setBold(true);
        f.setUnderline(hot);
        setFont(f);
    }
    std::function<void()> m_onClick;
};

bool ReadApplicationVersion(TFileVersion &version)
{
    return TWInfo::ParseVersion(QCoreApplication::applicationVersion(), version);
}

} // namespace

TWInfo::TWInfo(QWidget *owner, TVersionReader versionReader, TUrlOpener urlOpener)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint),
      m_background(TFormImages::LoadPixmap(QStringLiteral("about_background"))), m_lblVersion(new QLabel(this)),
      m_lblNotice(new QLabel(this)), m_lblLink(nullptr), m_btnClose(new QToolButton(this)),
      m_urlOpener(std::move(urlOpener))
{
    setObjectName(QStringLiteral("TWInfo"));
    setFixedSize(kWidth, kHeight);
    // The mask is built from size(), so it must come after setFixedSize. An ellipse of 20 gives
    // corners of radius 10.
    setMask(RoundedWindowRegion(size(), kCornerEllipse, kCornerEllipse));

    const QFont font = TFormStyle::FormFont();
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, TFormStyle::CaptionTextColor());
    setPalette(pal);
    setFont(font);

    m_lblVersion->setObjectName(QStringLiteral("lblVersion"));
    m_lblVersion->setGeometry(24, 112, 346, 18);
    // This placeholder stays when the reader reports failure.
    m_lblVersion->setText(QStringLiteral("Version"));
    TFileVersion version;
    // An empty reader falls back to parsing the application's version text.
    const TVersionReader read = versionReader ? versionReader : TVersionReader(ReadApplicationVersion);
    if (read(version))
        m_lblVersion->setText(FormatVersion(version));

    m_lblNotice->setObjectName(QStringLiteral("lblNotice"));
    m_lblNotice->setGeometry(24, 134, 346, 18);
    // An empty translation, as when no language is loaded, falls back to the English notice.
    const QString notice = FormText(kNoticeText);
    m_lblNotice->setText(
        FormatText(notice.isEmpty() ? QString::fromUtf8(kNoticeEnglish) : notice,
                   {QDate::currentDate().toString(QStringLiteral("yyyy")), QLatin1String(kMakerName)}));

    // The label shows only the host part of the address. Clicks go through OpenWebSite, so an
    // injected opener is used.
    m_lblLink = new TLinkLabel(
        WebSite().host(), [this] { OpenWebSite(); }, this);
    m_lblLink->setObjectName(QStringLiteral("lblLink"));
    m_lblLink->setGeometry(24, 160, 250, 20);

    m_btnClose->setObjectName(QStringLiteral("btnClose"));
    m_btnClose->setAutoRaise(true);
    m_btnClose->setIcon(QIcon(TFormImages::LoadPixmap(QStringLiteral("formcaptionbtn_close"))));
    m_btnClose->setIconSize(QSize(15, 15));
    // Placed 30 pixels from the right edge and 8 from the top, as a 21-pixel square around a
    // 15-pixel icon.
    m_btnClose->setGeometry(kWidth - 30, 8, 21, 21);
    // The button never takes keyboard focus, so Enter reaches the dialog's keyPressEvent.
    m_btnClose->setFocusPolicy(Qt::NoFocus);
    connect(m_btnClose, &QToolButton::clicked, this, &QDialog::accept);

    // Centred after the size is fixed, so placement uses the final size.
    FormPlacement::CentreOnOwner(this, owner);
}

QString TWInfo::VersionText() const { return m_lblVersion->text(); }
QString TWInfo::NoticeText() const { return m_lblNotice->text(); }
QUrl TWInfo::WebSite() { return QUrl(QLatin1String(kWebSite)); }

void TWInfo::OpenWebSite() const
{
    // An injected opener replaces the desktop call entirely.
    if (m_urlOpener)
        m_urlOpener(WebSite());
    else
        QDesktopServices::openUrl(WebSite());
}

QString TWInfo::FormatVersion(const TFileVersion &version)
{
    // E.g. {6, 1, 26, 0} gives "Version 6.1 (Build 26)".
    return QStringLiteral("Version %1.%2 (Build %3)").arg(version.major).arg(version.minor).arg(version.release);
}

bool TWInfo::ParseVersion(const QString &text, TFileVersion &version)
{
    // An empty or all-blank text still splits into one empty part, which then fails toInt, so it
    // is rejected.
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    // More than four parts fail. Fewer leave the rest at 0, so "6.1" gives 6.1.0.0.
    if (parts.isEmpty() || parts.size() > 4)
        return false;
    int numbers[4] = {0, 0, 0, 0};
    for (int i = 0; i < parts.size(); ++i) {
        bool ok = false;
        numbers[i] = parts[i].toInt(&ok);
        // A part that is not a number, such as the empty part in "6..1", or a negative part fails
        // the whole parse. Because version is written only after every part passes, it is left
        // untouched on failure.
        if (!ok || numbers[i] < 0)
            return false;
    }
    version = {numbers[0], numbers[1], numbers[2], numbers[3]};
    return true;
}

void TWInfo::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        accept();
        return;
    }
    // Escape is swallowed here, and reject is empty as well, so Escape never closes the box.
    if (event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}

void TWInfo::paintEvent(QPaintEvent *) { FormBackground::Paint(this, m_background); }
