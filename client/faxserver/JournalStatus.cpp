/*
 * Maps a journal state word, compared without case, to an image index and a hint text through one
 * lookup table; unknown states give -1 and an empty hint.
 */
#include "client/faxserver/JournalStatus.h"

#include "commons_clients/texts/LanguageTexts.h"

namespace {
struct TStateEntry
{
    const char *state;
    int image;
    int hintText; // 0: the state word itself
};
constexpr TStateEntry kStates[] = {
    {"unsent", 2, 413}, {"finished", 5, 51007}, {"error", 3, 55}, {"ok", 4, 0}, {"canceled", 6, 414},
};
const TStateEntry *find(const QString &state)
{
    for (const TStateEntry &e : kStates)
        if (state.compare(QLatin1String(e.state), Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}
} // namespace

int TJournalStatus::ImageIndex(const QString &state)
{
    const TStateEntry *e = find(state);
    return e ? e->image : -1;
}

QString TJournalStatus::Hint(const QString &state)
{
    const TStateEntry *e = find(state);
    if (!e)
        return {};
    // A zero text id, as for "ok", shows the table's lowercase word rather than the state as
    // given.
    return e->hintText ? GetLanguageText(e->hintText) : QString::fromLatin1(e->state);
}
