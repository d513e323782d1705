/*
 * Builds the add-in with real services; each requested pipe is a new TLocalAddinPipe.
 */
#include "addins/outlook/gui/OutlookAddinInstance.h"

TOutlookAddinInstance::TOutlookAddinInstance()
    : m_addin(
          m_processes, m_clock, [] { return std::make_unique<TLocalAddinPipe>(); }, m_windows)
{
}
