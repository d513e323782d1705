#pragma once

#include "client/faxserver/FaxJournalRecord.h"
#include "client/faxserver/FaxServerEnvironment.h"

#include <QDateTime>

class IFaxServerUi;
class QWidget;

// Fetches the order log of a period (or of the pending orders) from the fax server into
// "FaxXMLOrdersLog.xml" in the work folder and reads it.
class TFaxJournalLoader
{
public:
    TFaxJournalLoader(const TFaxServerEnvironment &environment, IFaxServerUi &ui) : m_env(environment), m_ui(ui) {}

    // showWait: the journal window is visible. False without `IsIP`, without a signed-in owner
    // (silently), or when the server cannot be reached or sends no log (a box naming the server and why).
    bool Load(QWidget *owner, bool pendingMode, bool showWait, const QDateTime &begin, const QDateTime &end,
              QList<TFaxJournalOrder> &orders) const;

private:
    const TFaxServerEnvironment &m_env;
    IFaxServerUi &m_ui;
};
