#pragma once

#include "client/compose/Recipient.h"

#include <QDialog>

#include <functional>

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
    // Told the recipients the rows hold after every change, also while a cell is being typed.
    void SetRowsChanged(std::function<void(const TRecipientsList &)> rowsChanged);
    void DesignLanguage();

    QTableWidget *Grid() const { return sgRecipients; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void setCount(int count);
    QList<QStringList> rows() const;
    void rowsChanged();

    int _selectedRecipientIndex;
    int _selectedFieldIndex;
    bool _readOnly;
    std::function<void(const TRecipientsList &)> _rowsChanged;
    QTableWidget *sgRecipients;
    QLabel *lblRecipientsCount;
    QPushButton *btnSave;
    QPushButton *btnCancel;
};
