#pragma once

#include "client/core/ClientCommandTarget.h"
#include "client/ipc/PipeMessage.h"

#include <QByteArray>

#include <functional>
#include <optional>

// Turns one pipe request document into the action and the answer document. The answer goes to
// `reply` once the action has ended: at once, or, for the commands that print, when their job has
// ended. No answer (nullopt) for a document that is not well-formed or when the action fails with
// an exception.
class TPipeCommandDispatcher
{
public:
    using ReplyFunction = std::function<void(const std::optional<QByteArray> &answer)>;

    explicit TPipeCommandDispatcher(IClientCommandTarget &target) : m_target(target) {}

    void Handle(const QByteArray &request, const ReplyFunction &reply);

private:
    void runAction(TPipeCommand command, const TPipeDocument &document);

    IClientCommandTarget &m_target;
};
