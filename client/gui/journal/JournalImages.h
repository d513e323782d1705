#pragma once

#include <QIcon>
#include <QPixmap>

// The journal's image list, drawn by the program: 0 the journal's window icon, 1 the pending
// journal's, 2 to 6 the order and job states (see TJournalStatus).
class TJournalImages
{
public:
    static constexpr int kSize = 16;
    static QPixmap Image(int index);
    static QIcon FormIcon(bool pendingMode) { return QIcon(Image(pendingMode ? 1 : 0)); }
};
