#pragma once

#include "transports/ews/BaseFolder.h"
#include "transports/ews/RegularFolder.h"

#include <memory>
#include <vector>

class TEWSMessage;

// A mail folder: opened by name or as a distinguished folder; makes new messages.
class TMessagesFolder : public TBaseFolder
{
public:
    explicit TMessagesFolder(TEWSConnection *_EWSConnection, const QDomElement &node = QDomElement());

    void LoadFromNode(const QDomElement &node) override;
    QString FolderName() const { return m_folderName; }

    // Searches the whole mailbox for a folder displayed under that name (ignoring case); a
    // successful search is True also when nothing matched (the ids then stay empty).
    bool Open(const QString &FolderName, QString &errorMessage);
    bool Open(TRegularFolder FolderName, QString &errorMessage);
    // The messages of the folder, with UnReaded only those not read yet.
    bool GetItems(std::vector<std::unique_ptr<TEWSMessage>> &items, QString &errorMessage, bool UnReaded);
    // The sub-folder of that name, made when missing.
    bool CreateSubFolder(const QString &SubFolderName, std::unique_ptr<TMessagesFolder> &folder, QString &errorMessage);
    // A new, empty message of this folder; the caller owns it.
    std::unique_ptr<TEWSMessage> AddItem();

private:
    bool FindByName(const QByteArray &traversal, const QString &name, const QByteArray &parentFolderIds, QString &reply,
                    QString &errorMessage);

    int fUnreadedItemsCount = 0;
    QString fInternalFolderName;
    QString m_folderName;
};
