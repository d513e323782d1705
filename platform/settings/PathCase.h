#pragma once

#include <QString>

// The path of an existing file or folder whose components match the given path ignoring case
// (an exact match wins), as Windows names installation files; the given path when nothing matches.
QString ResolvePathIgnoringCase(const QString &path);
