#pragma once

#include "client/compose/FaxNumberChoice.h"
#include "commons_clients/forms/QuorvaneForm.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

// Asks which of a contact's fax numbers to take: one radio button per number, the first selected.
class TFaxNumberSelectionForm : public TQuorvaneForm
{
    Q_OBJECT
public:
    TFaxNumberSelectionForm(QWidget *owner, const TFaxNumbers &faxNumbers, const QString &recipientName);

    // The candidate selected when OK was pressed.
    const TFaxNumber &ResultFaxNumber() const { return FResultFaxNumber; }
    int SelectedIndex() const;
    void SetSelectedIndex(int index);
    void DesignLanguage();

private:
    void accept() override;

    TFaxNumbers fFaxNumbers;
    TFaxNumber FResultFaxNumber;
    QString fRecipientName;
    QLabel *UlblName;
    QGroupBox *UrgChooseFax;
    QList<QRadioButton *> m_buttons;
    QPushButton *UbtnOk;
    QPushButton *UbtnCancel;
};
