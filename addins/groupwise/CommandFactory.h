#pragma once

#include "addins/groupwise/Command.h"
#include "platform/office/GroupWiseClientHost.h"

#include <QString>
#include <QVariant>

#include <memory>

// GroupWise object types the extension knows (compared ignoring case).
namespace GWContext {
inline const QString Client = QStringLiteral("GW.CLIENT");
inline const QString Mail = QStringLiteral("GW.MESSAGE.MAIL");
inline const QString SentFax = QStringLiteral("GW.MESSAGE.MAIL.FAX");
inline const QString ReceivedFax = QStringLiteral("GW.MESSAGE.MAIL.INFAX");
inline const QString SavedFax = QStringLiteral("GW.MESSAGE.MAIL.SAVEDFAX");
inline const QString Open = QStringLiteral("GW#C#OPEN");
inline const QString Forward = QStringLiteral("GW#C#FORWARD");
} // namespace GWContext

// Adds the extension's items to the GroupWise client's menus, context menus and toolbar and takes
// over the opening of the fax message classes. Every member acts only while the client is set to
// GroupWise; a member that fails answers false (GroupWise's failure result).
class CommandFactory
{
public:
    CommandFactory();

    bool Init(qint32 lcid, qint32 &value);
    bool WantCommand(const QString &context, const QString &persistentId, bool &value);
    bool BuildCommand(const QString &context, const QString &persistentId, const QVariant &baseCommand,
                      std::shared_ptr<Command> &value);
    bool CustomizeMenu(const QString &context, IGWMenu *menu, bool &value);
    bool CustomizeContextMenu(const QString &context, IGWMenu *menu);
    bool CustomizeToolBar(const QString &context, IGWToolbar *toolbar, bool &value);

private:
    void customizeContextMenu(const QString &context, IGWMenu &menu);
};
