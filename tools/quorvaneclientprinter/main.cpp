#include "documents/capture/CaptureDocument.h"
#include "platform/printing/PrinterBackend.h"
#include "platform/system/SessionBus.h"

#include <QGuiApplication>

#include <memory>

int main(int argc, char *argv[])
{
    SessionBus::PreventAutolaunch();
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // Text is laid out with the client's own text printing, which needs the GUI library's fonts;
    // no window is ever shown. The library starts only once the job runs as its user.
    std::unique_ptr<QGuiApplication> app;
    return TPrinterBackend::Run(arguments, &TCaptureDocument::TextToPdf, [&] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    });
}
