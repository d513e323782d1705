#pragma once

#include <QSharedMemory>
#include <QString>

// The per-user block through which the printer side announces finished jobs to the client: one
// line per job ("tiffpath[;tagspath]", CR LF), UTF-16 text ending in NUL. The block has a fixed
// size; both sides hold its lock while they read or change it, and reads never pass its end.
class TCaptureChannel
{
public:
    static constexpr int BlockSize = 64 * 1024;

    // The block of the user whose temp folder `userTempFolder` is (UserTempFolder() when empty).
    explicit TCaptureChannel(const QString &userTempFolder = QString());
    ~TCaptureChannel();
    TCaptureChannel(const TCaptureChannel &) = delete;
    TCaptureChannel &operator=(const TCaptureChannel &) = delete;

    // Attaches to the block, creating it when nobody has yet. False when neither works.
    bool Open(QString *error = nullptr);
    bool IsOpen() const { return m_memory.isAttached(); }
    // This object made the block, or took over one nobody held: nobody was attached before, so
    // nobody reads what it writes (the block goes when its last user detaches).
    bool Created() const { return m_created; }

    // Adds one job line behind the text not yet taken; false when the block is full or not open.
    bool Append(const QString &line, QString *error = nullptr);
    // The whole text, after which the block is empty.
    QString Take();
    // The text without taking it.
    QString Peek();

    QString Key() const { return m_keyFile; }

private:
    void takeOver();
    bool ownBlock(QString *error);
    QString readLocked() const;
    void writeLocked(const QString &text);

    QString m_keyFile;
    QSharedMemory m_memory;
    bool m_created = false;
};
