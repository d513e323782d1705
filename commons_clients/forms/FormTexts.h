#pragma once

#include <QString>

#include <functional>

// Language texts as the shared windows look them up. By default this is GetLanguageText; tests put
// their own lookup in place to see which numbers a window asks for without relying on wording.
QString FormText(int number);

class TScopedFormTexts
{
public:
    explicit TScopedFormTexts(std::function<QString(int)> lookup);
    ~TScopedFormTexts();
    TScopedFormTexts(const TScopedFormTexts &) = delete;
    TScopedFormTexts &operator=(const TScopedFormTexts &) = delete;

private:
    std::function<QString(int)> m_previous;
};
