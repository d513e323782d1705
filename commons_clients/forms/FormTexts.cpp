/*
 * Routes language-text lookups through one process-wide function slot. FormText calls the
 * installed replacement when one is set and GetLanguageText otherwise, and TScopedFormTexts swaps
 * a replacement in for as long as it lives.
 */
#include "commons_clients/forms/FormTexts.h"

#include "commons_clients/texts/LanguageTexts.h"

namespace {
std::function<QString(int)> &lookup()
{
    static std::function<QString(int)> current;
    return current;
}
} // namespace

QString FormText(int number)
{
    const auto &current = lookup();
    return current ? current(number) : GetLanguageText(number);
}

TScopedFormTexts::TScopedFormTexts(std::function<QString(int)> replacement) : m_previous(lookup())
{
    lookup() = std::move(replacement);
}

// Puts back whatever lookup was in place before, so nested scopes unwind in reverse order.
TScopedFormTexts::~TScopedFormTexts() { lookup() = std::move(m_previous); }
