#pragma once

// The hourglass over the whole program for the length of a block, also when it leaves early.
// Without a GUI application (command-line tools, tests) it does nothing.
class TWaitCursor
{
public:
    TWaitCursor();
    ~TWaitCursor();
    TWaitCursor(const TWaitCursor &) = delete;
    TWaitCursor &operator=(const TWaitCursor &) = delete;

private:
    bool m_set = false;
};
