#pragma once

#include "client/compose/Recipient.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTableWidget;

// The editable table of a fax's recipients, dropped down under the compose form's recipients line.
class TRecipientsListFormular : public QDialog
{
    Q_OBJECT
public:
    TRecipientsListFormular(QWidget *owner, int top, int left, int width, bool readOnly, int recipientIndex,
                            int fieldIndex);

    // Reading drops the rows left blank first.
    TRecipientsList Recipients();
    void SetRecipients(const TRecipientsList &recipients);
    void DesignLanguage();

    QTableWidget *Grid() const { return sgRecipients; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void setCount(int count);

    int _selectedRecipientIndex;
    int _selectedFieldIndex;
    bool _readOnly;
    QTableWidget *sgRecipients;
    QLabel *lblRecipientsCount;
    QPushButton *btnSave;
    QPushButton *btnCancel;
};
