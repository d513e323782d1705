#pragma once

#include "transports/core/AbstractTransportLayer.h"

#include <functional>
#include <memory>

// Creates the transport layer of a connection kind. SMTP is built in; the other providers
// register their creators when their modules are linked in.
class ITransportLayerFactory
{
public:
    using TCreator = std::function<std::unique_ptr<TAbstractTransportLayer>()>;

    static void RegisterCreator(TTypeOfConnection typeOfConnection, TCreator creator);

    // A new, unconnected layer; false with language text 217 for an unknown kind.
    static bool CreateTransportLayer(TTypeOfConnection typeOfConnection,
                                     std::unique_ptr<TAbstractTransportLayer> &resultConnection, TErrorObject &error);

    // Frees the current layer, creates the new one and connects it; a layer whose connection
    // failed is still handed out.
    static bool ChangeTransportLayer(TTypeOfConnection typeOfConnection,
                                     std::unique_ptr<TAbstractTransportLayer> currentConnection,
                                     std::unique_ptr<TAbstractTransportLayer> &resultConnection, TErrorObject &error);
};
