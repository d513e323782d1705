#pragma once

#include "addins/common/ClientProcesses.h"
#include "addins/common/WaitClock.h"
#include "addins/outlook/Quorvane_OutlookAddin_Class.h"
#include "addins/outlook/gui/OutlookAddinWindows.h"

// The Outlook add-in as the host loads it: this user's client processes and pipe, the real waits,
// and the program's message box and wait window.
class TOutlookAddinInstance
{
public:
    TOutlookAddinInstance();
    TQuorvane_OutlookAddin_Class &Addin() { return m_addin; }

private:
    TClientProcesses m_processes;
    TRealWaitClock m_clock;
    TOutlookAddinWindows m_windows;
    TQuorvane_OutlookAddin_Class m_addin;
};
