// Cost of language-text lookups: a number the current table holds, and a number only English
// holds (the fall-back reads the English file and the current language's file again).
#include "commons_clients/texts/LanguageTexts.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (!LoadLanguage("Deutsch")) {
        std::fprintf(stderr, "Languages/Deutsch.lgx not found beside the program\n");
        return 1;
    }
    const int hits = 200000;
    QElapsedTimer timer;
    timer.start();
    qsizetype sink = 0;
    const int present[] = {2, 3, 25, 218, 307, 20015};
    for (int i = 0; i < hits; ++i)
        sink += GetLanguageText(present[i % 6]).size();
    const double hitUs = timer.nsecsElapsed() / 1000.0 / hits;

    const int misses = 500;
    timer.restart();
    for (int i = 0; i < misses; ++i)
        sink += GetLanguageText(99999).size();
    const double missUs = timer.nsecsElapsed() / 1000.0 / misses;

    timer.restart();
    for (int i = 0; i < misses; ++i)
        sink += GetLanguageFileText("English", 20015).size();
    const double fileUs = timer.nsecsElapsed() / 1000.0 / misses;

    std::printf("lookup in current table:        %8.2f us\n", hitUs);
    std::printf("lookup falling back to English: %8.2f us\n", missUs);
    std::printf("GetLanguageFileText (one file): %8.2f us\n", fileUs);
    return sink < 0;
}
