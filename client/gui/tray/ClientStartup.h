#pragma once

#include <QString>
#include <QStringList>

#include <exception>

// Maintenance switches of the program, handled before the single-instance test.
enum class TStartupSwitch { None, InstallPrinter, DeinstallPrinter, Register, Unregister };

// The first argument (lower-cased) that is one of "/ip", "/dp", "/r", "/u"; the others are ignored.
TStartupSwitch FindStartupSwitch(const QStringList &arguments);

// "Application cannot start.\r\n<class>: <message>" for an exception that escaped the start.
QString StartupErrorText(const std::exception &error);

// The whole program: switches, single instance, controller, hidden main window, message loop.
int RunClientProgram(int argc, char **argv);
