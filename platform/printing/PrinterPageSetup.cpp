/*
 * Converts page setup between the user's setting codes, a CUPS job's option string and
 * TPrinterPageSetup. JobOptions writes options that FromJobOptions reads back into the same
 * orientation and size.
 */
#include "platform/printing/PrinterPageSetup.h"

TPrinterPageSetup TPrinterPageSetup::FromSettings(int orientation, int paperSize)
{
    TPrinterPageSetup setup;
    // Only the low seven bits count. For example, orientation 130 & 0x7F = 2 gives landscape.
    setup.landscape = (orientation & 0x7F) == 2;
    switch (paperSize & 0x7F) {
    case 1:
        setup.pageSize = QStringLiteral("Letter");
        break;
    case 5:
        setup.pageSize = QStringLiteral("Legal");
        break;
    case 9:
        setup.pageSize = QStringLiteral("A4");
        break;
    default:
        break; // a size the fax printer does not offer: its default serves
    }
    return setup;
}

QStringList TPrinterPageSetup::JobOptions() const
{
    // IPP orientation-requested: 3 portrait, 4 landscape.
    QStringList options{QStringLiteral("orientation-requested=%1").arg(landscape ? 4 : 3)};
    if (!pageSize.isEmpty())
        options << QStringLiteral("PageSize=") + pageSize;
    return options;
}

TPrinterPageSetup TPrinterPageSetup::FromJobOptions(const QString &options)
{
    TPrinterPageSetup setup;
    for (const QString &option : options.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString name = option.section(QLatin1Char('='), 0, 0);
        // Everything after the first '=' is the value. An option without '=' gets an empty value
        // and changes nothing.
        const QString value = option.section(QLatin1Char('='), 1);
        if (name == QLatin1String("orientation-requested")) {
            // IPP 5 is reverse landscape, which is still landscape for the page.
            setup.landscape = value == QLatin1String("4") || value == QLatin1String("5");
        } else if (name == QLatin1String("PageSize") || name == QLatin1String("media")) {
            // Matched without regard to case but stored in the fax printer's spelling, so
            // "media=a4" gives "A4". An unknown size leaves pageSize empty, and the last known one
            // wins.
            for (const char *size : {"A4", "Letter", "Legal"})
                if (value.compare(QLatin1String(size), Qt::CaseInsensitive) == 0)
                    setup.pageSize = QLatin1String(size);
        }
    }
    return setup;
}
