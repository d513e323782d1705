// The compose form's send options: now, delayed to a chosen date and time, or held.

#include "client/compose/SendSchedule.h"
#include "client/gui/compose/FaxForm.h"
#include "commons_clients/texts/LanguageTexts.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace {

// Looks up a language text by its number.
QString text(int number) { return GetLanguageText(number); }

} // namespace

// The remaining-time box and the date button show only for a delayed send. The first switch to
// delayed defaults the time to this moment tomorrow, and any other option hides the date panel.
// While _viewLocked is set, as during ViewFax, the form state is not updated here.
void TFaxForm::cmbSendOptionsChange()
{
    const bool delayed = m_ui.cmbSendOptions->currentIndex() == TSendSchedule::SendDelayed;
    m_ui.redSendRemainingTime->setVisible(delayed);
    m_ui.spbChooseSendDate->setVisible(delayed);
    if (delayed) {
        if (!_sendDateTime.isValid())
            _sendDateTime = now().addDays(1);
        m_ui.UmcSendDate->setSelectedDate(_sendDateTime.date());
        SetSendDateTime(_sendDateTime);
    } else {
        m_ui.UpnlSendDateTime->hide();
    }
    if (!_viewLocked)
        UpdateFormState();
}

// A time already reached shows text 411. Otherwise the days, hours and minutes are underlined
// between their labels; the eighth argument is empty, and trimmed() drops the trailing space it
// leaves.
void TFaxForm::SetSendDateTime(const QDateTime &t)
{
    m_ui.redSendRemainingTime->clear();
    _sendDateTime = t;
    const TSendSchedule::Remaining r = TSendSchedule::RemainingTime(now(), t);
    if (r.due) {
        m_ui.redSendRemainingTime->setText(text(411).trimmed().toHtmlEscaped());
    } else {
        const auto number = [](qint64 n) { return QStringLiteral("<u>%1</u>").arg(n); };
        m_ui.redSendRemainingTime->setText(
            QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
                .arg(text(422).trimmed().toHtmlEscaped(), number(r.days), text(423).toHtmlEscaped(), number(r.hours),
                     text(424).toHtmlEscaped(), number(r.minutes), text(425).toHtmlEscaped(), QString())
                .trimmed());
    }
    if (!_viewLocked)
        UpdateFormState();
}

// A second click closes the open panel. A stored date in the past stays the minimum, so it can
// still be selected, and the panel is right-aligned under the remaining-time box, clamped at x 0.
void TFaxForm::spbChooseSendDateClick()
{
    if (m_ui.UpnlSendDateTime->isVisible()) {
        m_ui.UpnlSendDateTime->hide();
        return;
    }
    const QDateTime current = now();
    const bool set = _sendDateTime.isValid();
    m_ui.UmcSendDate->setMinimumDate(set && _sendDateTime < current ? _sendDateTime.date() : current.date());
    m_ui.UmcSendDate->setSelectedDate(set ? _sendDateTime.date() : current.date().addDays(1));
    m_ui.UpnlSendDateTime->adjustSize();
    const QPoint boxBottomRight = m_ui.redSendRemainingTime->mapTo(
        this, QPoint(m_ui.redSendRemainingTime->width(), m_ui.redSendRemainingTime->height()));
    m_ui.UpnlSendDateTime->move(qMax(0, boxBottomRight.x() - m_ui.UpnlSendDateTime->width()), boxBottomRight.y() - 1);
    m_ui.UmedSendTime->setText((set ? _sendDateTime : current).toString(QStringLiteral("hh:mm")));
    m_ui.UpnlSendDateTime->raise();
    m_ui.UpnlSendDateTime->show();
    m_ui.UpnlSendDateTime->setFocus();
}

// The panel closes only when asked and when the chosen time is not in the past.
void TFaxForm::sendDateChosen(bool closePanel)
{
    const QString time = TSendSchedule::NormaliseTimeText(m_ui.UmedSendTime->text());
    const QDateTime t(m_ui.UmcSendDate->selectedDate(), QTime::fromString(time, QStringLiteral("hh:mm")));
    SetSendDateTime(t);
    if (closePanel && t >= now())
        m_ui.UpnlSendDateTime->hide();
}

// The typed time is normalised in place, then applied while the panel stays open.
void TFaxForm::edSendTimeChange()
{
    const QString normal = TSendSchedule::NormaliseTimeText(m_ui.UmedSendTime->text());
    if (normal != m_ui.UmedSendTime->text())
        m_ui.UmedSendTime->setText(normal);
    sendDateChosen(false);
}
