#pragma once

#include "client/viewer/CachedMessage.h"

#include <QMutex>
#include <QString>
#include <QThread>

#include <memory>

// Reads one message of the viewer's account in the background: its fields and its attachments,
// saved to temporary files. Started once; when it ends, QThread::finished reaches the viewer on
// its own thread, which then takes the result. Interruption is checked between the steps; a
// thread that ends without success leaves no file behind, and one that is destroyed first is
// interrupted and waited for, so it never outlives the account it reads from.
class TCacheThread : public QThread
{
    Q_OBJECT
public:
    TCacheThread(const QString &messageForCache, IGWAccountPtr gwAccount, QObject *parent = nullptr);
    ~TCacheThread() override;

    QString MessageId() const { return threadMessageId; }
    bool IsSuccess() const;
    QString ErrorMessage() const;
    // The record read; the caller takes it (and its files) over. Null before success or when taken.
    std::unique_ptr<TCachedMessage> TakeResultCacheMessage();

protected:
    void run() override;

private:
    void Execute();

    const QString threadMessageId;
    IGWAccountPtr threadAccount;
    mutable QMutex m_lock;
    std::unique_ptr<TCachedMessage> fResultCacheMessage;
    bool FIsSuccess = false;
    QString fErrorMessage;
};
