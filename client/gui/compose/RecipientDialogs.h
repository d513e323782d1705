#pragma once

#include "client/compose/Recipient.h"

#include <QPoint>
#include <QString>

#include <functional>

class QWidget;
class TAbstractTransportLayer;

// The modal windows of the compose form's recipients: the choice among a contact's fax numbers,
// the recipients table and the address-book picker. Tests replace them.
class IRecipientDialogs
{
public:
    virtual ~IRecipientDialogs() = default;

    // One of the contact's numbers; empty when there is none or the user cancelled.
    virtual QString ChooseFaxNumberFromSeveral(QWidget *owner, const QString &contactName, const QString &faxNumber,
                                               const QString &officeFaxNumber, const QString &homeFaxNumber) = 0;
    // The recipients table at a row (field 1, the fax number); true on OK with the edited list.
    // rowsChanged hears the recipients the table holds while they are edited.
    using TRowsChanged = std::function<void(const TRecipientsList &)>;
    virtual bool EditRecipients(QWidget *owner, const QPoint &topLeft, int width, bool readOnly, int row,
                                TRecipientsList &recipients, const TRowsChanged &rowsChanged) = 0;
    // The address-book picker; true on OK with the chosen recipients.
    virtual bool PickRecipients(QWidget *owner, TAbstractTransportLayer *transport, TRecipientsList &recipients) = 0;
};

// The program's own windows; every window runs through ShowModal. A window whose owner goes away
// while it is open (the owner takes it along) counts as cancelled.
class TDefaultRecipientDialogs : public IRecipientDialogs
{
public:
    QString ChooseFaxNumberFromSeveral(QWidget *owner, const QString &contactName, const QString &faxNumber,
                                       const QString &officeFaxNumber, const QString &homeFaxNumber) override;
    bool EditRecipients(QWidget *owner, const QPoint &topLeft, int width, bool readOnly, int row,
                        TRecipientsList &recipients, const TRowsChanged &rowsChanged) override;
    bool PickRecipients(QWidget *owner, TAbstractTransportLayer *transport, TRecipientsList &recipients) override;
};
