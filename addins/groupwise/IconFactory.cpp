/*
 * Answers icon requests with the extension library path for every class, and sets indexes 0 and 1
 * only for the three fax classes matched ignoring case. It always reports success.
 */
#include "addins/groupwise/IconFactory.h"

#include "addins/groupwise/CommandFactory.h"
#include "addins/groupwise/ExtensionServices.h"

bool IconFactory::GetIcons(const QString &objClass, QString &iconFile, qint32 &unopenedIcon, qint32 &openedIcon)
{
    iconFile = Extension().libraryPath;
    for (const QString &faxClass : {GWContext::SentFax, GWContext::ReceivedFax, GWContext::SavedFax}) {
        if (objClass.compare(faxClass, Qt::CaseInsensitive) == 0) {
            unopenedIcon = kUnopenedIcon;
            openedIcon = kOpenedIcon;
            break;
        }
    }
    return true;
}
