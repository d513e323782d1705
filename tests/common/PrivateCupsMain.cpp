// Starts a private CUPS scheduler with the fax printer's queue for the test runs of an ordinary
// user (scripts/test, as root): prints "CUPS_SERVER=<socket>" and serves until standard input ends.
#include "tests/common/PrivateCups.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    qvtest::Sandbox sandbox;
    qvtest::PrivateCups cups(sandbox);
    const QString why = cups.Start();
    QString error;
    if (!why.isEmpty() || !cups.InstallFaxQueue(error)) {
        std::fprintf(stderr, "no scheduler: %s%s\n", qPrintable(why), qPrintable(error));
        return 1;
    }
    std::printf("CUPS_SERVER=%s\n", qgetenv("CUPS_SERVER").constData());
    std::fflush(stdout);
    for (std::string line; std::getline(std::cin, line);) {
    }
    return 0;
}
