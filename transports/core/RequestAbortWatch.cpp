/*
 * A timer polls the stop request every StepMs and, once it holds, aborts each unfinished reply of
 * the manager.
 */
#include "transports/core/RequestAbortWatch.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

TRequestAbortWatch::TRequestAbortWatch(QNetworkAccessManager &manager, std::function<bool()> stopRequested)
    : m_manager(manager), m_stopRequested(std::move(stopRequested))
{
    m_timer.setInterval(StepMs);
    // With the manager as context, the check runs on the manager's thread, and the connection
    // drops if the manager is destroyed first.
    QObject::connect(&m_timer, &QTimer::timeout, &m_manager, [this] { check(); });
    m_timer.start();
}

void TRequestAbortWatch::check()
{
    if (!m_stopRequested || !m_stopRequested())
        return;
    // Replies are children of their manager; abort() lets each one's wait return at once.
    const QList<QPointer<QNetworkReply>> replies = [this] {
        QList<QPointer<QNetworkReply>> list;
        for (QNetworkReply *reply : m_manager.findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly))
            list << reply;
        return list;
    }();
    // Because each reply is held as a QPointer, a reply destroyed while earlier ones are being
    // aborted is skipped.
    for (const QPointer<QNetworkReply> &reply : replies) {
        if (reply && !reply->isFinished()) {
            m_aborted = true;
            reply->abort();
        }
    }
}
