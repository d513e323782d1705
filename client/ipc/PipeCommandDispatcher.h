#pragma once

#include "client/core/ClientCommandTarget.h"
#include "client/ipc/PipeMessage.h"

#include <QByteArray>
#include <optional>

// Turns one pipe request document into the action and the answer document. No answer (nullopt)
// for a document that is not well-formed or when the action fails with an exception.
class TPipeCommandDispatcher
{
public:
    explicit TPipeCommandDispatcher(IClientCommandTarget &target) : m_target(target) {}

    std::optional<QByteArray> Handle(const QByteArray &request);

private:
    void runAction(TPipeCommand command, const TPipeDocument &document);

    IClientCommandTarget &m_target;
};
