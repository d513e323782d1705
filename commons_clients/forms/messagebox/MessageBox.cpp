/*
 * Wrappers that turn each kind of message box call into a list of button texts and hand it to
 * DialogPresenter, returning whatever the presenter returns.
 */
#include "commons_clients/forms/messagebox/MessageBox.h"

#include "commons_clients/forms/FormTexts.h"

#include <QStringList>

int ShowStandardMessageBox(QWidget *owner, const QString &caption, const QString &text, int kind, bool question)
{
    // The kind's text numbers are looked up through FormText, so a test lookup sees which button
    // texts are asked for.
    const TMessageBoxKind buttons = MessageBoxKind(kind);
    QStringList texts;
    for (int number : buttons.textNumbers)
        texts << FormText(number);
    return DialogPresenter().ShowMessageBoxForm(owner, caption, text, texts, question);
}

int ShowYesNoMessageBox(QWidget *owner, const QString &caption, const QString &text, bool question,
                        const QString &yesText, const QString &noText)
{
    // Two buttons, in the order yes then no.
    return DialogPresenter().ShowMessageBoxForm(owner, caption, text, {yesText, noText}, question);
}

int ShowYesNoCancelMessageBox(QWidget *owner, const QString &caption, const QString &text, bool question,
                              const QString &yesText, const QString &noText, const QString &cancelText)
{
    // Three buttons, in the order yes, no, cancel.
    return DialogPresenter().ShowMessageBoxForm(owner, caption, text, {yesText, noText, cancelText}, question);
}

int ShowMessageBoxForm(QWidget *owner, const QString &caption, const QString &text, const QString &firstText,
                       const QString &secondText, const QString &thirdText, bool question, int buttonCount)
{
    const QStringList all{firstText, secondText, thirdText};
    // buttonCount is clamped to the range 1 to 3 and takes that many texts from the front; e.g. 0
    // gives one button and 5 gives three.
    return DialogPresenter().ShowMessageBoxForm(owner, caption, text, all.mid(0, qBound(1, buttonCount, 3)), question);
}

int ShowSystemMessageBox(QWidget *owner, const QString &caption, const QString &text, TMessageIcon icon,
                         TMessageButtons buttons)
{
    // Passes the icon and button set on unchanged.
    return DialogPresenter().ShowSystemMessageBox(owner, caption, text, icon, buttons);
}
