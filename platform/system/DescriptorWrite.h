#pragma once

#include <QByteArray>

// Writing through a file descriptor the caller opened with its own checks (no link followed,
// owner checked), where a QFile would open the path again.
namespace DescriptorWrite {

// Writes all of `data`, going on after interrupted and partial writes; false on any error.
bool WriteAll(int fd, const QByteArray &data);

// Writes all that is left to read from `from` to `to`; false on any error of either.
bool CopyAll(int from, int to);

} // namespace DescriptorWrite
