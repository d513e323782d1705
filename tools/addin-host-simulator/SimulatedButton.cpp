/*
 * Prints each click and setting of a played button, and raises the click to the add-in as event 1.
 */
#include "tools/addin-host-simulator/SimulatedButton.h"

#include <cstdio>

void TSimulatedButton::Click()
{
    std::printf("%s: click %s\n", qPrintable(m_bar), qPrintable(m_caption.isEmpty() ? m_tag : m_caption));
    std::fflush(stdout);
    // shared_from_this needs the button to be held by a shared_ptr, as both bars' AddButton do;
    // otherwise it throws.
    Raise(1, {QVariant::fromValue(std::shared_ptr<ICommandBarButton>(shared_from_this())), false});
}

void TSimulatedButton::print(const char *what, const QString &value) const
{
    std::printf("%s: button %s %s %s\n", qPrintable(m_bar), qPrintable(m_tag), what, qPrintable(value));
}
