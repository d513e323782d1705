/*
 * Builds a fixed-size dialog that asks which of a contact's fax numbers to use. It shows a
 * word-wrapped label naming the recipient, then one radio button per number in the order given,
 * then OK and Cancel. The buttons in m_buttons share their indexes with fFaxNumbers, so a checked
 * button maps straight to its number. Pressing OK copies that number into the result before the
 * dialog closes.
 */
#include "client/gui/pickers/FaxNumberSelectionForm.h"

#include "commons_clients/texts/LanguageTexts.h"
#include "commons_clients/texts/TextFormat.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TFaxNumberSelectionForm::TFaxNumberSelectionForm(QWidget *owner, const TFaxNumbers &faxNumbers,
                                                 const QString &recipientName)
    : TQuorvaneForm(owner), fFaxNumbers(faxNumbers), fRecipientName(recipientName)
{
    setObjectName(QStringLiteral("FaxNumberSelectionForm"));
    SetCanResize(false);
    SetShowCollapseButton(false);
    SetShowExpandButton(false);
    auto *layout = new QVBoxLayout(this);
    UlblName = new QLabel(this);
    UlblName->setObjectName(QStringLiteral("UlblName"));
    UlblName->setWordWrap(true);
    layout->addWidget(UlblName);
    UrgChooseFax = new QGroupBox(this);
    UrgChooseFax->setObjectName(QStringLiteral("UrgChooseFax"));
    auto *group = new QVBoxLayout(UrgChooseFax);
    // Each button reads "number (type)". Button i stands for fFaxNumbers[i], an order that
    // SelectedIndex and accept rely on.
    for (const TFaxNumber &n : fFaxNumbers) {
        auto *button = new QRadioButton(QStringLiteral("%1 (%2)").arg(n.FaxNumber, n.FaxNumberType), UrgChooseFax);
        group->addWidget(button);
        m_buttons << button;
    }
    // The first number is checked so that OK without a click still gives a number. With an empty
    // list no button exists, and SelectedIndex returns -1.
    if (!m_buttons.isEmpty())
        m_buttons.first()->setChecked(true);
    layout->addWidget(UrgChooseFax);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    UbtnOk = new QPushButton(QStringLiteral("OK"), this);
    UbtnOk->setObjectName(QStringLiteral("UbtnOk"));
    UbtnOk->setDefault(true);
    UbtnCancel = new QPushButton(this);
    UbtnCancel->setObjectName(QStringLiteral("UbtnCancel"));
    buttons->addWidget(UbtnOk);
    buttons->addWidget(UbtnCancel);
    layout->addLayout(buttons);
    connect(UbtnOk, &QPushButton::clicked, this, &TFaxNumberSelectionForm::accept);
    connect(UbtnCancel, &QPushButton::clicked, this, &TFaxNumberSelectionForm::reject);
    DesignLanguage();
    setMinimumWidth(320);
}

void TFaxNumberSelectionForm::DesignLanguage()
{
    // Language texts 277, 278 and 279 give the title, the recipient line and the group caption,
    // and text 3 labels Cancel. The recipient's name fills the placeholder of text 278.
    setWindowTitle(GetLanguageText(277));
    UlblName->setText(FormatText(GetLanguageText(278), {fRecipientName}));
    UrgChooseFax->setTitle(GetLanguageText(279));
    UbtnCancel->setText(GetLanguageText(3));
}

// Radio buttons that share the group box exclude each other, so at most one is checked. The loop
// returns its index, or -1 when none is checked.
int TFaxNumberSelectionForm::SelectedIndex() const
{
    for (int i = 0; i < m_buttons.size(); ++i)
        if (m_buttons[i]->isChecked())
            return i;
    return -1;
}

void TFaxNumberSelectionForm::SetSelectedIndex(int index)
{
    // An index outside the list is ignored, and the current choice stays.
    if (index >= 0 && index < m_buttons.size())
        m_buttons[index]->setChecked(true);
}

void TFaxNumberSelectionForm::accept()
{
    const int i = SelectedIndex();
    // With nothing checked, FResultFaxNumber keeps its default value, and the dialog still closes
    // as accepted.
    if (i >= 0)
        FResultFaxNumber = fFaxNumbers[i];
    TQuorvaneForm::accept();
}
