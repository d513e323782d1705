#pragma once

#include "client/compose/KeptFax.h"

#include <QFileInfo>
#include <QString>
#include <QStringList>

// The unsent faxes kept at the end of a session, one folder each in the user's data folder
// (private to the user): the fax's fields and copies of its documents under the names the user
// knows. A fax opened again uses the kept documents where they are, so they go with the fax. A fax
// is kept under an id that stays with its form, so keeping the same form again replaces what was
// kept of it. Each fax is written into a new folder first and then exchanged with the old one in
// one step, so a crash leaves the old one or the new one under its id (where the file system
// cannot exchange, the old one steps aside under a name that carries the id and a start puts it
// back). A send of a form's fax is recorded under its id (in doubt, sent), also before the fax is
// kept, so a program killed during that send neither offers a sent fax again nor one that may
// have arrived without saying so; a keeping and a send's record never write at once.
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
    // The ids of the kept faxes, oldest first. What a crash left half done is tidied (only at a
    // start: a send under way may have a folder of its record only).
    QStringList Ids() const;
    // Whether a fax is kept, tidying nothing: a look that may come while a send records or a
    // keeping writes.
    bool HasKept() const;
    // The fax kept under `id`, its pages the store's own copies.
    bool Load(const QString &id, TKeptFax &fax) const;
    // The fax went out or the user let it go.
    void Forget(const QString &id);
    // The end of the fax's mail goes to the server now / the server took it (any thread); for a
    // fax not kept yet the record waits under its id for its keeping.
    bool MarkInDoubt(const QString &id, const QString &messageId) const;
    bool MarkSent(const QString &id) const;
    // The server took the kept fax's mail before the program ended.
    bool WasSent(const QString &id) const;

private:
    QString folderOf(const QString &id) const;
    QString asideOf(const QString &id) const;
    // Puts the new folder `made` where the fax is kept under `id`, the old one going.
    bool putInPlace(const QString &made, const QString &target, const QString &id) const;
    // The fax's folder, made for its record when the fax is not kept yet.
    bool recordFolder(const QString &id, QString &folder) const;
    static bool validId(const QString &id);

    // What an entry of the store's folder is; `id` is the fax it belongs to.
    enum class TEntry { Kept, SetAside, Leftover, RecordOnly, Foreign };
    TEntry classify(const QFileInfo &entry, QString &id) const;
    QFileInfoList entries() const;

    QString m_folder;
};
