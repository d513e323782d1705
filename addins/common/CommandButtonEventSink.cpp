/*
 * Decodes a button's Click event into DoClick. The first declared argument is the button and the
 * second the cancel flag; the flag the callback leaves is written back into the host's argument.
 */
#include "addins/common/CommandButtonEventSink.h"

const QUuid TCommandButtonEventSink::kEventInterface{QStringLiteral("{000C0351-0000-0000-C000-000000000046}")};

qint32 TCommandButtonEventSink::DoInvoke(qint32 dispId, TDispParams &params, const QList<int> &map)
{
    if (dispId != kClickDispId)
        return DispResult::MemberNotFound;
    // Fewer than two arguments, or a null entry, answers ParamNotFound without calling the
    // callback.
    if (map.size() < 2)
        return DispResult::ParamNotFound;
    QVariant *button = params.args[map[0]];
    QVariant *cancel = params.args[map[1]];
    if (!button || !cancel)
        return DispResult::ParamNotFound;
    bool cancelDefault = cancel->toBool();
    DoClick(button->value<std::shared_ptr<ICommandBarButton>>(), cancelDefault);
    // Passed by reference: the host sees what the callback set.
    *cancel = cancelDefault;
    return DispResult::Ok;
}

void TCommandButtonEventSink::DoClick(const std::shared_ptr<ICommandBarButton> &button, bool &cancelDefault)
{
    if (FOnClick)
        FOnClick(button, cancelDefault);
}
