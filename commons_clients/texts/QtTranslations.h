#pragma once

#include <QLocale>

// Qt's own texts (file dialogs, standard buttons, the context menus of edit fields) follow the
// program's language: Qt's translation catalogue of that language is installed in place of the one
// installed before; English and a language without a catalogue use Qt's built-in English. Call on
// the GUI thread after the program's language changed.
namespace QtTranslations {

// Whether a catalogue of that language was found and installed.
bool Follow(const QLocale &language);

} // namespace QtTranslations
