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

QString text(int number) { return GetLanguageText(number); }

} // namespace

void TFaxForm::cmbSendOptionsChange()
{
    const bool delayed = ui.cmbSendOptions->currentIndex() == TSendSchedule::SendDelayed;
    ui.redSendRemainingTime->setVisible(delayed);
    ui.spbChooseSendDate->setVisible(delayed);
    if (delayed) {
        if (!_sendDateTime.isValid())
            _sendDateTime = now().addDays(1);
        ui.UmcSendDate->setSelectedDate(_sendDateTime.date());
        SetSendDateTime(_sendDateTime);
    } else {
        ui.UpnlSendDateTime->hide();
    }
    if (!_viewLocked)
        UpdateFormState();
}

void TFaxForm::SetSendDateTime(const QDateTime &t)
{
    ui.redSendRemainingTime->clear();
    _sendDateTime = t;
    const TSendSchedule::Remaining r = TSendSchedule::RemainingTime(now(), t);
    if (r.due) {
        ui.redSendRemainingTime->setText(text(411).trimmed().toHtmlEscaped());
    } else {
        const auto number = [](qint64 n) { return QStringLiteral("<u>%1</u>").arg(n); };
        ui.redSendRemainingTime->setText(QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
                                             .arg(text(422).trimmed().toHtmlEscaped(), number(r.days),
                                                  text(423).toHtmlEscaped(), number(r.hours), text(424).toHtmlEscaped(),
                                                  number(r.minutes), text(425).toHtmlEscaped(), QString())
                                             .trimmed());
    }
    if (!_viewLocked)
        UpdateFormState();
}

void TFaxForm::spbChooseSendDateClick()
{
    if (ui.UpnlSendDateTime->isVisible()) {
        ui.UpnlSendDateTime->hide();
        return;
    }
    const QDateTime current = now();
    const bool set = _sendDateTime.isValid();
    ui.UmcSendDate->setMinimumDate(set && _sendDateTime < current ? _sendDateTime.date() : current.date());
    ui.UmcSendDate->setSelectedDate(set ? _sendDateTime.date() : current.date().addDays(1));
    ui.UpnlSendDateTime->adjustSize();
    const QPoint boxBottomRight = ui.redSendRemainingTime->mapTo(
        this, QPoint(ui.redSendRemainingTime->width(), ui.redSendRemainingTime->height()));
    ui.UpnlSendDateTime->move(qMax(0, boxBottomRight.x() - ui.UpnlSendDateTime->width()), boxBottomRight.y() - 1);
    ui.UmedSendTime->setText((set ? _sendDateTime : current).toString(QStringLiteral("hh:mm")));
    ui.UpnlSendDateTime->raise();
    ui.UpnlSendDateTime->show();
    ui.UpnlSendDateTime->setFocus();
}

void TFaxForm::sendDateChosen(bool closePanel)
{
    const QString time = TSendSchedule::NormaliseTimeText(ui.UmedSendTime->text());
    const QDateTime t(ui.UmcSendDate->selectedDate(), QTime::fromString(time, QStringLiteral("hh:mm")));
    SetSendDateTime(t);
    if (closePanel && t >= now())
        ui.UpnlSendDateTime->hide();
}

void TFaxForm::edSendTimeChange()
{
    const QString normal = TSendSchedule::NormaliseTimeText(ui.UmedSendTime->text());
    if (normal != ui.UmedSendTime->text())
        ui.UmedSendTime->setText(normal);
    sendDateChosen(false);
}
