#pragma once

#include <QRegularExpression>
#include <QString>

// The fax-number patterns: an optional "+" with digits, an optional bracketed area code and digit
// groups separated by blanks or single hyphens; or digit groups, "*", digit groups.
// The patterns are written with possessive quantifiers so that matching stays linear in the length
// of the text; they accept exactly the same texts as the plain forms below.
namespace FaxNumberRules {

extern const char *const kPlainPattern1;
extern const char *const kPlainPattern2;
extern const char *const kPattern1;
extern const char *const kPattern2;

// The compiled form of kPattern1 (which = 1) or kPattern2 (which = 2).
const QRegularExpression &Pattern(int which);

bool IsValidFaxNumber(const QString &text);

// The longest text one recipient entry may be (a name with its number is a few dozen
// characters); longer texts are refused before any pattern looks at them.
constexpr int kMaxEntryLength = 512;

// The "name <number>" form as a regular expression around the body of a number pattern (%1).
// Kept as the reference the hand-written split below must agree with.
extern const char *const kNameAndNumberForm;

// "Name <number>" (the name may be in double quotes). On success name is the text before "<"
// as matched (blanks included) and number the text between the brackets, untrimmed. Without a
// match the whole text is the number and the result is false. Linear in the length of the text.
bool SplitNameAndNumber(const QString &text, QString &name, QString &number);

} // namespace FaxNumberRules
