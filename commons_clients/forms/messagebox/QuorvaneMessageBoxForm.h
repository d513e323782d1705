#pragma once

#include "commons_clients/forms/QuorvaneForm.h"

#include <QStringList>

class QLabel;
class QPushButton;

// The program's message box: a caption, a word-wrapped text beside a question or notice icon and
// one to three buttons. Shown through IDialogPresenter (see MessageBox.h), never directly.
class TQuorvaneMessageBoxForm : public TQuorvaneForm
{
    Q_OBJECT
public:
    // buttonTexts: 1 to 3 texts, left to right (OK; Yes, No; Yes, No, Cancel).
    TQuorvaneMessageBoxForm(QWidget *owner, const QString &caption, const QString &text, const QStringList &buttonTexts,
                            bool question);

    QLabel *TextLabel() const { return m_lblText; }
    QLabel *Icon() const { return m_imgIcon; }
    QPushButton *BtnJa() const { return m_btnJa; }
    QPushButton *BtnNein() const { return m_btnNein; }
    QPushButton *BtnOkay() const { return m_btnOkay; }
    // The shown buttons, left to right.
    QList<QPushButton *> Buttons() const { return m_buttons; }
    bool ShowsQuestionIcon() const { return m_question; }

public slots:
    // Closing (Escape, the close button, the window system) answers Cancel. While the close button is
    // hidden (a Yes/No question needs an answer) only Escape closes, answering as the default button
    // (No) does.
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QLabel *m_lblText;
    QLabel *m_imgIcon;
    QPushButton *m_btnJa;
    QPushButton *m_btnNein;
    QPushButton *m_btnOkay;
    QList<QPushButton *> m_buttons;
    bool m_question;
};
