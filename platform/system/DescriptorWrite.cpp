/*
 * Loops over raw read and write calls on descriptors the caller holds, retrying on EINTR and
 * resuming after short writes; CopyAll passes each chunk it reads through WriteAll.
 */
#include "platform/system/DescriptorWrite.h"

#include <cerrno>
#include <unistd.h>

namespace DescriptorWrite {

bool WriteAll(int fd, const QByteArray &data)
{
    for (qsizetype done = 0; done < data.size();) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        // A write that returns zero also counts as failure, so a descriptor that accepts nothing
        // cannot keep the loop spinning.
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

bool CopyAll(int from, int to)
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // A read that returns zero means the end of input and reports success; any other error
        // reports failure.
        if (n <= 0)
            return n == 0;
        if (!WriteAll(to, QByteArray::fromRawData(buffer, int(n))))
            return false;
    }
}

} // namespace DescriptorWrite
