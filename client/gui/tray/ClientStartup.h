#pragma once

#include <QString>
#include <QStringList>

#include <exception>

// Maintenance switches of the program, handled before the single-instance test.
enum class TStartupSwitch { None, InstallPrinter, DeinstallPrinter, Register, Unregister };

// The first argument (lower-cased) that is one of "/ip", "/dp", "/r", "/u"; the others are ignored.
TStartupSwitch FindStartupSwitch(const QStringList &arguments);

// "Application cannot start.\r\n<class>: <message>" (the first line in the user's language) for an
// exception that escaped the start.
QString StartupErrorText(const std::exception &error);

// Logging rules of the program: debug lines of its own categories only when the environment variable
// QUORVANE_DEBUG is set to something other than "" or "0" (QT_LOGGING_RULES still overrides both).
QString ProgramLoggingRules(const QByteArray &debugVariable);

// The one line a client started from a terminal prints once it listens on its pipe.
QString ReadyLine(const QString &pipeSocketPath);

// Language text of the line on standard error with which a second start of the user ends.
inline constexpr int kAlreadyRunningText = 90775;
// Language texts of the start's boxes.
inline constexpr int kErrorCaptionText = 218;
inline constexpr int kWarningCaptionText = 263;
inline constexpr int kSettingsNotSavedText = 90790;
inline constexpr int kCannotStartText = 90791;
inline constexpr int kCacheUnopenableText = 90797;

// The whole program: switches, single instance, controller, hidden main window, message loop.
int RunClientProgram(int argc, char **argv);
