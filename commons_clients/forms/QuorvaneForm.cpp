/*
 * Sets up the shared form look at construction and records the form's size on its first show.
 */
#include "commons_clients/forms/QuorvaneForm.h"

#include "commons_clients/forms/FormStyle.h"
#include "commons_clients/forms/QuorvaneHintWindow.h"

#include <QPalette>

TQuorvaneForm::TQuorvaneForm(QWidget *owner) : QDialog(owner), m_chrome(new TFormChrome(this))
{
    setFont(TFormStyle::FormFont());
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, TFormStyle::FormTextColor());
    setPalette(pal);
    setAutoFillBackground(true);
    // Install adds the application-wide hint filter only the first time, so every form can call
    // it.
    TQuorvaneHintWindow::Install();
}

QSize TQuorvaneForm::FrameSizeFor(QSize clientSize) const
{
    const QMargins m = m_chrome->Geometry().FrameMargins();
    return clientSize.grownBy(m);
}

void TQuorvaneForm::showEvent(QShowEvent *event)
{
    // -1 marks the size as not yet recorded, so only the first show stores it and later shows keep
    // the original.
    if (m_formWidth < 0) {
        m_formWidth = width();
        m_formHeight = height();
    }
    QDialog::showEvent(event);
}
