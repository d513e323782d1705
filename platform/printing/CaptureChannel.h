#pragma once

#include <QList>
#include <QString>

// The per-user block through which the printer side announces finished jobs to the client: one
// line per job ("tiffpath[;tagspath]", CR LF), UTF-16 text ending in NUL. The block is a POSIX
// shared memory object of fixed size named after the user and the spool folder, private to the
// user (0600, owner checked); both sides hold its lock while they read or change it, and reads
// never pass its end. The last object to close it removes it.
class TCaptureChannel
{
public:
    static constexpr int BlockSize = 64 * 1024;

    // The block of the user whose capture folder `userTempFolder` is (CaptureFolder() when empty).
    explicit TCaptureChannel(const QString &userTempFolder = QString());
    ~TCaptureChannel();
    TCaptureChannel(const TCaptureChannel &) = delete;
    TCaptureChannel &operator=(const TCaptureChannel &) = delete;

    // Attaches to the block, creating it when nobody has yet. False when neither works.
    bool Open(QString *error = nullptr);
    bool IsOpen() const { return m_data != nullptr; }
    // Nobody else had the block open when this object opened it (it made the block, or took over
    // one that a process which died had left): nobody reads what it writes.
    bool Created() const { return m_created; }
    // Detaches; the block is removed when nobody else has it open.
    void Close();

    // Adds one job line behind the text not yet taken; false when the block is full or not open.
    bool Append(const QString &line, QString *error = nullptr);
    // The whole text, after which the block is empty.
    QString Take();
    // The text without taking it.
    QString Peek();

    // One announced job: its TIFF and the file of its text.
    struct TJobLine
    {
        QString tiff;
        QString tags;
    };
    // The jobs of a text taken from the block, in order; a line without tags names the TIFF's
    // ".txt" beside it. Whether the files may be used is the caller's to decide.
    static QList<TJobLine> ParseJobLines(const QString &text);

    // The block's name among the machine's shared memory objects.
    QString Key() const { return m_name; }

private:
    bool openOnce(bool &retry, QString *error);
    bool lock();
    void unlock();
    QString readLocked() const;
    void writeLocked(const QString &text);

    QString m_name;
    int m_fd = -1;
    char16_t *m_data = nullptr;
    bool m_created = false;
};
