#pragma once

#include "transports/ews/Contact.h"

// A person of the global address list (servers of 2013 and later); always read-only.
class TGALContact : public EWS::TContact
{
public:
    TGALContact(TEWSConnection *_EWSConnection, const QDomElement &node);

    void LoadFromNode(const QDomElement &node) override;
    bool ReadOnly() const override { return true; }
    bool Save(QString &errorMessage) override;
};
