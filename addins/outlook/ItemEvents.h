#pragma once

#include "addins/common/BaseSink.h"

#include <functional>

// Open events of a mail item (Open = DispID 61443, Cancel by reference).
class TItemEvents : public TBaseSink
{
public:
    using TItemOpen = std::function<void(bool &cancel)>;

    static constexpr qint32 kOpenDispId = 61443;
    static const QUuid kEventInterface;

    TItemEvents() : TBaseSink(kEventInterface) {}
    QString ClassName() const override { return QStringLiteral("TItemEvents"); }

    TItemOpen _OnOpen;

protected:
    qint32 DoInvoke(qint32 dispId, TDispParams &params, const QList<int> &map) override;
};
