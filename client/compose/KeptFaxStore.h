#pragma once

#include "client/compose/KeptFax.h"

#include <QString>
#include <QStringList>

// The unsent faxes kept at the end of a session, one folder each in the user's data folder
// (private to the user): the fax's fields and copies of its documents under the names the user
// knows. A fax opened again uses the kept documents where they are, so they go with the fax. A fax
// is kept under an id that stays with its form, so keeping the same form again replaces what was
// kept of it. Each fax is written into a new folder first and then put in place, so a crash
// leaves the old one or the new one. A send of a kept fax is recorded beside it (in doubt, sent),
// so a program killed during that send neither offers a sent fax again nor one that may have
// arrived without saying so.
class TKeptFaxStore
{
public:
    // `folder` empty: DefaultFolder().
    explicit TKeptFaxStore(const QString &folder = QString());

    // $XDG_DATA_HOME/quorvane/KeptFaxes (the user's data folder).
    static QString DefaultFolder();
    QString Folder() const { return m_folder; }

    // Keeps the fax under `id` (a new id when empty; the id used comes back in `id`). The
    // documents are copied; false with the reason when the fax could not be kept whole.
    bool Keep(QString &id, const TKeptFax &fax, QString *error = nullptr);
    // The ids of the kept faxes, oldest first.
    QStringList Ids() const;
    // The fax kept under `id`, its pages the store's own copies.
    bool Load(const QString &id, TKeptFax &fax) const;
    // The fax went out or the user let it go.
    void Forget(const QString &id);
    // The end of the kept fax's mail goes to the server now / the server took it (any thread).
    bool MarkInDoubt(const QString &id, const QString &messageId) const;
    bool MarkSent(const QString &id) const;
    // The server took the kept fax's mail before the program ended.
    bool WasSent(const QString &id) const;

private:
    QString folderOf(const QString &id) const;
    static bool validId(const QString &id);

    QString m_folder;
};
