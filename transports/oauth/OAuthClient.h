#pragma once

#include "transports/oauth/OAuth.h"

#include <memory>

// The provider's client (Google unless kind names Microsoft) set up from its registration, with
// the scope the transports need and the given proxy.
std::unique_ptr<TOAuth> CreateRegisteredOAuthClient(int kind, bool useProxy, const QString &proxyHost,
                                                    const QString &proxyPort, const QString &proxyLogin,
                                                    const QString &proxyPassword);
