/*
 * Copies the format character by character: each %% becomes one percent sign, and each % with
 * optional digits, dots or minus signs and then one of s, d, n, f, x or u (either case) becomes
 * the next argument's toString().
 */
#include "TextFormat.h"

QString FormatText(const QString &format, const QVariantList &arguments)
{
    QString result;
    int next = 0;
    for (int i = 0; i < format.size(); ++i) {
        if (format[i] != u'%' || i + 1 >= format.size()) {
            result += format[i];
            continue;
        }
        if (format[i + 1] == u'%') {
            result += u'%';
            ++i;
            continue;
        }
        int j = i + 1;
        // Width and precision are skipped, not applied: "%5.2f%%" with the argument 3 gives "3%".
        while (j < format.size() && (format[j].isDigit() || format[j] == u'.' || format[j] == u'-'))
            ++j;
        if (j < format.size() && QStringLiteral("sdnfxu").contains(format[j].toLower())) {
            if (next < arguments.size())
                result += arguments[next].toString();
            ++next;
            i = j;
        } else {
            // A % not followed by a known letter is copied as it is, and the characters after it
            // are copied by the next passes.
            result += format[i];
        }
    }
    return result;
}
