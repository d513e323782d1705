#pragma once

#include <QString>
#include <QStringList>

// The orientation and paper size that prints to the fax printer get, from the user's settings in
// the codes of the printer defaults they come from (each taken modulo 128): orientation 2 is
// landscape, paper 1 Letter, 5 Legal, 9 A4. CUPS's own page filter applies them as job options.
struct TPrinterPageSetup
{
    bool landscape = false;
    QString pageSize; // the name in the fax printer's description; empty: its default

    static TPrinterPageSetup FromSettings(int orientation, int paperSize);
    // What a job's CUPS options ("name=value" separated by blanks, as a backend gets them) ask
    // for: "orientation-requested=4|5" is landscape, "PageSize" or "media" a size the fax printer
    // offers.
    static TPrinterPageSetup FromJobOptions(const QString &options);
    // "orientation-requested=3|4" and "PageSize=<name>" when a size is known.
    QStringList JobOptions() const;
};
