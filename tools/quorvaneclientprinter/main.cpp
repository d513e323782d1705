#include "documents/capture/CaptureDocument.h"
#include "platform/printing/PrinterBackend.h"

#include <QGuiApplication>

int main(int argc, char *argv[])
{
    // Text is laid out with the client's own text printing, which needs the GUI library's fonts;
    // no window is ever shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    return TPrinterBackend::Run(arguments, &TCaptureDocument::TextToPdf);
}
