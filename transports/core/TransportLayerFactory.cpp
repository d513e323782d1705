/*
 * Keeps a table from connection kind to creator, filled with the four built-in transports on first
 * use and changeable through RegisterCreator. CreateTransportLayer looks up a creator and calls
 * it, and ChangeTransportLayer swaps a layer for a newly created and connected one. The table is
 * read and changed only under creatorsMutex.
 */
#include "transports/core/TransportLayerFactory.h"

#include "commons_clients/texts/LanguageTexts.h"
#include "transports/ews/ExchangeEWSTransport.h"
#include "transports/gmail/GMailTransport.h"
#include "transports/groupwise/GroupWiseTransport.h"
#include "transports/smtp/SMTPTransport.h"

#include <QHash>
#include <QMutex>

namespace {

constexpr int kUnknownAccountText = 217;

QMutex creatorsMutex;

QHash<int, ITransportLayerFactory::TCreator> &creators()
{
    // A function-local static is built once, on the first call, whichever thread makes that call.
    static QHash<int, ITransportLayerFactory::TCreator> table{
        {GMailConnection, [] { return std::unique_ptr<TAbstractTransportLayer>(new TGMailTransport); }},
        {SMTPConnection, [] { return std::unique_ptr<TAbstractTransportLayer>(new TSMTPTransport); }},
        {GWConnection, [] { return std::unique_ptr<TAbstractTransportLayer>(new TGroupWiseTransport); }},
        {ExchangeConnection, [] { return std::unique_ptr<TAbstractTransportLayer>(new TExchangeEWSTransport); }},
    };
    return table;
}

} // namespace

void ITransportLayerFactory::RegisterCreator(TTypeOfConnection typeOfConnection, TCreator creator)
{
    QMutexLocker lock(&creatorsMutex);
    // An empty creator removes the kind, so a later CreateTransportLayer fails for it.
    if (creator)
        creators().insert(typeOfConnection, std::move(creator));
    else
        creators().remove(typeOfConnection);
}

bool ITransportLayerFactory::CreateTransportLayer(TTypeOfConnection typeOfConnection,
                                                  std::unique_ptr<TAbstractTransportLayer> &resultConnection,
                                                  TErrorObject &error)
{
    TCreator creator;
    // Kinds outside this range never reach the table and fail like an unknown one. The creator is
    // copied under the lock and called only after the lock is released.
    if (typeOfConnection >= GWConnection && typeOfConnection <= SMTPConnection) {
        QMutexLocker lock(&creatorsMutex);
        creator = creators().value(typeOfConnection);
    }
    resultConnection = creator ? creator() : nullptr;
    if (!resultConnection) {
        error.SetErrorMessage(GetLanguageText(kUnknownAccountText));
        return false;
    }
    return true;
}

bool ITransportLayerFactory::ChangeTransportLayer(TTypeOfConnection typeOfConnection,
                                                  std::unique_ptr<TAbstractTransportLayer> currentConnection,
                                                  std::unique_ptr<TAbstractTransportLayer> &resultConnection,
                                                  TErrorObject &error)
{
    // The current layer is destroyed before the new one is created, so the two never exist at
    // once.
    currentConnection.reset();
    resultConnection.reset();
    if (!CreateTransportLayer(typeOfConnection, resultConnection, error))
        return false;
    return resultConnection->CreateConnect(error);
}
