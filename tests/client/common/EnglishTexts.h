#pragma once

#include "commons_clients/texts/LanguageTexts.h"
#include "tests/common/TestSupport.h"

// Loads the installed English texts, so that cases can tell texts apart from empty fields.
inline bool LoadEnglishTexts() { return LoadLanguage("English", qvtest::binaryPath("bin/Languages")); }
