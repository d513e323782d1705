#pragma once

#include "client/faxserver/FaxServerEnvironment.h"

#include <QDate>

class IFaxServerUi;
class QWidget;

// The simple journal's report: the server writes the user's faxes of one month as an HTML page
// ("Journal.htm" in the work folder), which opens in the user's default program. Only servers
// that greet as version 4.1 or 5.0 offer it.
class TMonthlyJournalReport
{
public:
    enum TOutcome { NoOwner, NotIP, Unreachable, WrongServerVersion, FetchFailed, Opened };

    TMonthlyJournalReport(const TFaxServerEnvironment &environment, IFaxServerUi &ui) : m_env(environment), m_ui(ui) {}

    // month: any day of the month; detailed: the second report type ("detailed", else "compact").
    TOutcome Show(QWidget *owner, const QDate &month, bool detailed) const;

private:
    const TFaxServerEnvironment &m_env;
    IFaxServerUi &m_ui;
};
