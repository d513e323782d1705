#pragma once

#include <QString>

struct TFaxServerEnvironment;

// Which journal a fax server offers, told by its greeting.
class TFaxServerVersion
{
public:
    // 2 for "Quorvane 6." anywhere in the greeting, 1 for exactly "Quorvane 4.1" or "Quorvane 5.0"
    // (ignoring case), -1 otherwise (also for an empty greeting).
    static int FromGreeting(const QString &greeting);
    // -1 without a signed-in owner or without `IsIP`; otherwise asks the server for its greeting.
    static int GetServerVersion(const TFaxServerEnvironment &environment);
};
