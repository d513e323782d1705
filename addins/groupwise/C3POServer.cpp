/*
 * Keeps the hosting client's manager in the extension services between Init and DeInit; the
 * commands read it from there.
 */
#include "addins/groupwise/C3POServer.h"

#include "addins/groupwise/ExtensionServices.h"

void C3POServer::Init(std::shared_ptr<IC3POManager> manager) { Extension().C3POManager = std::move(manager); }

void C3POServer::DeInit() { Extension().C3POManager.reset(); }
