#include "client/settings/EwsUrlCompletion.h"

namespace {

const QString kServicePath = QStringLiteral("EWS/Exchange.asmx");

struct UrlParts
{
    QString protocol;
    QString host;
    QString path;
};

// protocol://host/path, where protocol and path may be missing; the path keeps its "/".
UrlParts split(const QString &text)
{
    UrlParts parts;
    QString rest = text;
    const int scheme = rest.indexOf(QStringLiteral("://"));
    if (scheme >= 0) {
        parts.protocol = rest.left(scheme);
        rest = rest.mid(scheme + 3);
    }
    const int slash = rest.indexOf(QLatin1Char('/'));
    parts.host = slash >= 0 ? rest.left(slash) : rest;
    // A missing path becomes "/", so "host" and "host/" both count as having no path.
    parts.path = slash >= 0 ? rest.mid(slash) : QStringLiteral("/");
    return parts;
}

} // namespace

namespace EwsUrlCompletion {

TEwsUrlCompletion Complete(const QString &text)
{
    TEwsUrlCompletion result;
    result.text = text;
    if (text.isEmpty())
        return result;
    const UrlParts parts = split(text);
    const bool protocolWord = parts.host.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 ||
                              parts.host.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    if (parts.host.isEmpty() || parts.path != QLatin1String("/") || protocolWord)
        return result;
    const bool plainProtocol =
        parts.protocol.isEmpty() || parts.protocol.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0;
    if (parts.host.contains(QLatin1Char('.')) && plainProtocol &&
        !text.contains(QLatin1String("http"), Qt::CaseInsensitive))
        result.text = QStringLiteral("https://") + result.text;
    if (result.text.endsWith(QLatin1Char('/')) &&
        result.text.compare(QLatin1String("http://"), Qt::CaseInsensitive) != 0 &&
        result.text.compare(QLatin1String("https://"), Qt::CaseInsensitive) != 0) {
        result.selectionStart = int(result.text.size());
        result.text += kServicePath;
        result.selectionLength = int(kServicePath.size());
    }
    return result;
}

bool IsPlainHttpWithPassword(const QString &url, const QString &password)
{
    return !password.isEmpty() && url.trimmed().startsWith(QLatin1String("http://"), Qt::CaseInsensitive);
}

} // namespace EwsUrlCompletion
