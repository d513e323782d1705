#include "platform/printing/PrinterPageSetup.h"

TPrinterPageSetup TPrinterPageSetup::FromSettings(int orientation, int paperSize)
{
    TPrinterPageSetup setup;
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
