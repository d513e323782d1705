/*
 * Wraps a transport layer made by the transport factory behind the client's transport interface.
 * Each call is passed on to the layer and answers false when there is no layer. A failed
 * address-book load from the layer's contacts storage becomes an error balloon. The factory
 * adapter creates a layer for the effective account type; to change it, the adapter takes the
 * current layer back out of its wrapper, hands it to the factory and wraps the replacement.
 */
#include "client/core/TransportLayerAdapter.h"

#include "client/core/MainWindowHooks.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "commons_clients/texts/TextFormat.h"
#include "transports/core/TransportLayerFactory.h"
#include "transports/core/TransportSettings.h"

namespace {

constexpr int kBooksNotLoadedCaption = 90480;
constexpr int kBooksNotLoadedRetry = 90481;
constexpr int kBooksNotLoaded = 90482;

void tellBooksNotLoaded(const QString &reason, int nextTryMs)
{
    // The wait is rounded up to whole minutes and is at least one: 90000 ms gives 2, and 0 ms
    // gives 1. A negative wait means no retry is planned, so the message without a time is used.
    const QString text = nextTryMs >= 0 ? FormatText(GetLanguageText(kBooksNotLoadedRetry),
                                                     {reason, QString::number(qMax(1, (nextTryMs + 59999) / 60000))})
                                        : FormatText(GetLanguageText(kBooksNotLoaded), {reason});
    TMainWindowHooks::ShowBalloon(GetLanguageText(kBooksNotLoadedCaption), text, true);
}

} // namespace

TTransportLayerAdapter::TTransportLayerAdapter(std::unique_ptr<TAbstractTransportLayer> layer)
    : m_layer(std::move(layer))
{
    // The storage itself is the connection's context, so the connection ends when the storage is
    // destroyed.
    if (IContactsStorage *storage = m_layer ? m_layer->ContactsStorage() : nullptr)
        QObject::connect(storage, &IContactsStorage::LoadFailed, storage, &tellBooksNotLoaded);
}

bool TTransportLayerAdapter::IsConnectionOpen()
{
    return m_layer && m_layer->Connector() && m_layer->Connector()->IsConnectionOpen();
}

bool TTransportLayerAdapter::CreateConnect(TErrorObject &error) { return m_layer && m_layer->CreateConnect(error); }

void TTransportLayerAdapter::DestroyConnect()
{
    if (m_layer)
        m_layer->DestroyConnect();
}

bool TTransportLayerAdapter::GetOwnerInfo(TOwnerInfo &owner, bool rootOwner, TErrorObject &error)
{
    // The layer takes `rootOwner` after the error object, not before it as this method does.
    return m_layer && m_layer->GetOwnerInfo(owner, error, rootOwner);
}

bool TTransportLayerAdapter::SendMail(const TMailObject &mail, TErrorObject &error)
{
    // The message id that the layer fills in is dropped.
    QString messageId;
    return m_layer && m_layer->SendMail(messageId, mail, error);
}

bool TTransportLayerAdapter::RenewSignIn(TErrorObject &error)
{
    // Only the connector signs in again: the address books the layer loaded stay as they are.
    TAbstractConnector *connector = m_layer ? m_layer->Connector() : nullptr;
    if (!connector)
        return false;
    // The stored sign-in is forgotten first, so Connect signs in again instead of reusing it.
    connector->ForgetSignIn();
    return connector->Connect(error);
}

std::unique_ptr<IClientTransport> TTransportLayerFactoryAdapter::CreateTransportLayer(TErrorObject &error)
{
    std::unique_ptr<TAbstractTransportLayer> layer;
    // The factory either failing or succeeding without a layer gives nullptr; in both cases
    // `error` is whatever the factory left in it.
    if (!ITransportLayerFactory::CreateTransportLayer(TransportSettings::GetEffectiveAccountType(), layer, error) ||
        !layer)
        return nullptr;
    return std::make_unique<TTransportLayerAdapter>(std::move(layer));
}

bool TTransportLayerFactoryAdapter::ChangeTransportLayer(std::unique_ptr<IClientTransport> &layer, TErrorObject &error)
{
    std::unique_ptr<TAbstractTransportLayer> current;
    // Only an adapter of this type hands its layer over. For any other implementation `current`
    // stays null, and the old object is destroyed by the reset.
    if (auto *adapter = dynamic_cast<TTransportLayerAdapter *>(layer.get()))
        current = adapter->Release();
    // The caller's pointer is emptied before the factory runs, so it never refers to an adapter
    // whose layer has been taken out.
    layer.reset();
    std::unique_ptr<TAbstractTransportLayer> replacement;
    const bool ok = ITransportLayerFactory::ChangeTransportLayer(TransportSettings::GetEffectiveAccountType(),
                                                                 std::move(current), replacement, error);
    // A replacement is wrapped even when `ok` is false; if there is none, the caller is left with
    // null.
    if (replacement)
        layer = std::make_unique<TTransportLayerAdapter>(std::move(replacement));
    return ok;
}
