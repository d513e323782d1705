/*
 * Connection handling and dispatch shared by the event sinks. Connect advises this object to the
 * source's connection point for the sink's interface and keeps the point, the cookie and the
 * source. Disconnect unadvises with that cookie and clears all three. Invoke accepts only method
 * calls, maps the arguments and hands them to the subclass's DoInvoke.
 */
#include "addins/common/BaseSink.h"

#include "addins/common/ArgumentMap.h"

#include <stdexcept>

TBaseSink::~TBaseSink() { Disconnect(); }

void TBaseSink::Connect(std::shared_ptr<IConnectionPointContainer> source)
{
    // Ends any earlier connection first, so one sink never holds two cookies.
    Disconnect();
    const auto fail = [this](const QString &reason) {
        throw std::runtime_error(QStringLiteral("Unable to connect %1.\r%2").arg(ClassName(), reason).toStdString());
    };
    if (!source)
        fail(QStringLiteral("No source object"));
    IConnectionPoint *point = source->FindConnectionPoint(FSinkIID);
    if (!point)
        fail(QStringLiteral("The object has no connection point for %1").arg(FSinkIID.toString()));
    try {
        FCookie = point->Advise(this);
    } catch (const std::exception &error) {
        fail(QString::fromStdString(error.what()));
    }
    // These are stored only after Advise succeeded, so a failed Connect leaves the sink
    // disconnected.
    FCP = point;
    FSource = std::move(source);
}

void TBaseSink::Disconnect()
{
    if (!FSource)
        return;
    try {
        FCP->Unadvise(FCookie);
    } catch (...) {
        // The source may already be gone; the connection ends either way.
    }
    FCP = nullptr;
    FSource.reset();
    FCookie = 0;
}

qint32 TBaseSink::Invoke(qint32 dispId, quint16 flags, TDispParams &params)
{
    if ((flags & DispFlags::Method) == 0)
        throw std::runtime_error(
            QStringLiteral("%1 only supports sinking of method calls!").arg(ClassName()).toStdString());
    QList<int> map;
    if (!ArgumentMap::BuildArgumentMap(params, map))
        return DispResult::ParamNotFound;
    return DoInvoke(dispId, params, map);
}
