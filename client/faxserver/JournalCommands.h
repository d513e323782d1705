#pragma once

#include "client/faxserver/FaxJournalRecord.h"
#include "client/faxserver/FaxServerEnvironment.h"

class IFaxServerUi;
class QWidget;

// The order commands of the detailed journal: cancel, send now, send again. For an order of a
// mass fax the user is asked whether the whole mass fax is meant.
class TJournalCommands
{
public:
    TJournalCommands(const TFaxServerEnvironment &environment, IFaxServerUi &ui) : m_env(environment), m_ui(ui) {}

    bool Cancel(QWidget *owner, const TFaxJournalRecord &order) const;
    bool SendNow(QWidget *owner, const TFaxJournalRecord &order) const;
    // Nothing is sent for a job without an id.
    bool SendAgain(const TFaxJournalRecord &job) const;

private:
    bool wholeMassFax(QWidget *owner, const TFaxJournalRecord &order, int captionText) const;

    const TFaxServerEnvironment &m_env;
    IFaxServerUi &m_ui;
};
