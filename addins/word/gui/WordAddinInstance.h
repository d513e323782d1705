#pragma once

#include "addins/common/ClientProcesses.h"
#include "addins/word/Quorvane_WordAddin_Class.h"
#include "addins/word/gui/WordAddinWindows.h"

// The Word add-in as the host loads it: this user's client processes, the program's boxes and the
// mail-merge window.
class TWordAddinInstance
{
public:
    TWordAddinInstance() : m_addin(m_processes, m_windows) {}
    TQuorvane_WordAddin_Class &Addin() { return m_addin; }
    TWordAddinWindows &Windows() { return m_windows; }

private:
    TClientProcesses m_processes;
    TWordAddinWindows m_windows;
    TQuorvane_WordAddin_Class m_addin;
};
