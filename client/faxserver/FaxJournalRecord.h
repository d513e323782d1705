#pragma once

#include <QList>
#include <QString>

// One row of the detailed journal: an order (top level) or one of its jobs (one per recipient).
struct TFaxJournalRecord
{
    int Index = 0; // position of the order in the server's log, from 1
    QString OrderID;
    QString JobID;
    QString Subject;
    QString CreationTime;
    QString Receiver;
    QString DelayedDeliveryTime;
    QString Status;
    QString MessageID;
    QString MassFaxID;
    QString ErrorMessage;
};

struct TFaxJournalOrder
{
    TFaxJournalRecord Order;
    QList<TFaxJournalRecord> Jobs;
};
