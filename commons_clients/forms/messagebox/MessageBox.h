#pragma once

#include "commons_clients/forms/DialogPresenter.h"
#include "commons_clients/forms/messagebox/MessageBoxKinds.h"

#include <QString>

class QWidget;

// The program's message boxes, all shown modally through DialogPresenter(). Each returns the
// modal result: mrOk 1, mrCancel 2, mrYes 6, mrNo 7.
//
//   ShowStandardMessageBox(this, GetLanguageText(20011), GetLanguageText(20013), 3, true)
//
// kind: 0 Yes/No, 1 Yes/No/Cancel, 2 OK, 3 to 6 the save questions (see MessageBoxKind); button
// words are language texts. `question` shows the question icon, else the notice icon. With one
// button the result is mrOk (mrCancel when closed by its close button); with two the close button
// is hidden and No is the default; with three Cancel is the default.
int ShowStandardMessageBox(QWidget *owner, const QString &caption, const QString &text, int kind, bool question);
int ShowYesNoMessageBox(QWidget *owner, const QString &caption, const QString &text, bool question,
                        const QString &yesText, const QString &noText);
int ShowYesNoCancelMessageBox(QWidget *owner, const QString &caption, const QString &text, bool question,
                              const QString &yesText, const QString &noText, const QString &cancelText);
// buttonCount 1 to 3 takes that many of the texts, left to right.
int ShowMessageBoxForm(QWidget *owner, const QString &caption, const QString &text, const QString &firstText,
                       const QString &secondText, const QString &thirdText, bool question, int buttonCount);

// The plain system message box, for the places that ask for an error, warning or information icon.
int ShowSystemMessageBox(QWidget *owner, const QString &caption, const QString &text, TMessageIcon icon,
                         TMessageButtons buttons = TMessageButtons::Ok);
