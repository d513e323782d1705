/*
 * Maps a standard box kind to its button count and button language texts, and a button count to
 * the buttons' modal results and default button. Counts outside 1 to 3 are clamped into that
 * range, so callers always get a usable row of buttons.
 */
#include "commons_clients/forms/messagebox/MessageBoxKinds.h"

#include "commons_clients/texts/LanguageTexts.h"

#include <QtGlobal>

TMessageBoxKind MessageBoxKind(int kind)
{
    switch (kind) {
    case 0:
        return {2, {42, 43}};
    case 1:
        return {3, {42, 43, 3}};
    case 3:
        return {3, {2, 460, 3}};
    case 4:
        return {3, {60, 461, 3}};
    case 5:
        return {2, {2, 460}};
    case 6:
        return {2, {60, 461}};
    case 2:
    default:
        return {1, {44}};
    }
}

QList<int> MessageBoxButtonResults(int buttonCount)
{
    // A count of 0 gives the single OK result, and 5 gives Yes, No, Cancel.
    switch (qBound(1, buttonCount, 3)) {
    case 1:
        return {mrOk};
    case 2:
        return {mrYes, mrNo};
    default:
        return {mrYes, mrNo, mrCancel};
    }
}

// 1 gives index 0 (OK), 2 gives 1 (No), 3 gives 2 (Cancel).
int MessageBoxDefaultButton(int buttonCount) { return qBound(1, buttonCount, 3) - 1; }

QString MessageBoxCaption(const QString &caption)
{
    // A caption of only spaces counts as empty, but a caption with text is returned untrimmed.
    if (!caption.trimmed().isEmpty())
        return caption;
    const QString program = GetLanguageText(489);
    return program.isEmpty() ? QStringLiteral("Quorvane Client") : program;
}
