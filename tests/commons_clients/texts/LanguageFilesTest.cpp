/*
 * Checks that the installed English and Deutsch language files hold every text the code can ask
 * for. The numbers come from two places: a regular-expression scan of literal call arguments
 * across the source tree, and kUsedTextNumbers for numbers that reach a lookup through tables and
 * constants. Each number is padded to the five-digit name the files use before it is looked up.
 * The placeholder test walks only the listed numbers.
 */
#include "commons_clients/texts/LanguageFile.h"

#include "tests/common/TestSupport.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// Every text number the client, its add-ins and the GroupWise extension show. Numbers used in the
// code as literals are found by the scan below as well; this list also holds the ones that reach
// the lookup through tables and constants.
const int kUsedTextNumbers[] = {
    1,     2,     3,     4,     5,     6,     7,     8,     9,     13,    14,    15,    16,    17,    18,    19,
    20,    21,    22,    23,    24,    25,    26,    27,    28,    29,    30,    31,    32,    33,    34,    35,
    36,    37,    38,    39,    40,    41,    42,    43,    44,    45,    46,    47,    48,    49,    50,    52,
    55,    56,    57,    58,    59,    60,    61,    63,    64,    65,    66,    68,    69,    70,    71,    72,
    73,    74,    79,    80,    81,    82,    83,    84,    85,    86,    87,    88,    89,    90,    91,    92,
    93,    94,    95,    96,    97,    98,    99,    100,   101,   104,   105,   106,   107,   108,   109,   110,
    111,   112,   113,   114,   120,   124,   126,   127,   150,   151,   153,   154,   155,   156,   160,   163,
    164,   165,   166,   168,   169,   172,   173,   174,   175,   176,   177,   178,   179,   180,   181,   183,
    184,   185,   187,   188,   190,   194,   195,   198,   200,   201,   202,   203,   204,   205,   206,   208,
    209,   210,   211,   214,   215,   216,   217,   218,   219,   220,   221,   222,   223,   224,   225,   226,
    228,   229,   230,   238,   239,   240,   241,   242,   243,   244,   245,   247,   250,   251,   252,   253,
    254,   255,   256,   257,   258,   259,   260,   261,   262,   263,   264,   265,   270,   271,   272,   273,
    274,   275,   276,   277,   278,   279,   280,   281,   282,   283,   284,   285,   286,   287,   288,   289,
    290,   291,   292,   293,   294,   295,   296,   297,   298,   299,   300,   303,   304,   305,   307,   308,
    309,   400,   401,   402,   403,   405,   406,   407,   409,   410,   411,   412,   413,   414,   415,   420,
    421,   422,   423,   424,   425,   426,   427,   428,   430,   431,   432,   433,   434,   440,   441,   442,
    443,   444,   445,   446,   447,   448,   450,   451,   452,   453,   454,   460,   461,   470,   471,   480,
    481,   482,   483,   484,   485,   486,   487,   488,   489,   490,   491,   492,   20001, 20002, 20005, 20006,
    20007, 20008, 20009, 20010, 20011, 20012, 20013, 20015, 20018, 20019, 20020, 20021, 20022, 20024, 20026, 20027,
    20028, 20029, 20030, 20031, 20032, 20033, 20034, 20035, 20036, 20037, 20038, 20039, 20045, 20046, 20047, 20049,
    20050, 20051, 20056, 20057, 20058, 20059, 20060, 20075, 20076, 20077, 20078, 20079, 20080, 20081, 20082, 50055,
    50056, 50057, 50058, 51007, 61012, 61013, 63000, 64000, 65000, 66000, 67000, 80059, 80200, 80210, 80220, 80230,
    80330, 80340, 80341, 80350, 80351, 80360, 80365, 90770, 90771, 90772, 90773, 90774, 90775, 90790, 90791, 90792,
    90793, 90794, 90795, 90796, 90797, 90900, 90901, 90902, 90903, 90904, 90905, 90906, 90907, 90910, 90911, 90912,
    90913, 90914, 90915, 90916, 90920, 90921, 90930, 90931, 90940, 90941, 90942, 90943, 90950,
};

// Reads a file from the source tree's data/Languages folder. A failed load is recorded as a test
// failure but still returns the empty file, so every later check on it reports its missing text.
TLanguageFile installedFile(const QString &name)
{
    TLanguageFile file;
    EXPECT_TRUE(file.LoadFromFile(qvtest::sourcePath("data/Languages/" + name + ".lgx"))) << name.toStdString();
    return file;
}

// Literal numbers handed to the lookups anywhere in the source tree.
QSet<int> numbersUsedInCode()
{
    // Group 1 captures a lone number passed to GetLanguageText or GetGWLanguageString. Group 2
    // captures the second argument of GetLanguageFileText when the first argument has no commas or
    // parentheses. Computed arguments do not match, which is why the table is needed.
    static const QRegularExpression call(QStringLiteral(
        R"((?:GetLanguageText|GetGWLanguageString)\s*\(\s*(\d+)\s*\)|GetLanguageFileText\s*\([^,()]*,\s*(\d+)\s*\))"));
    QSet<int> numbers;
    // Only these top-level folders are searched, recursively, and only .cpp and .h files are read.
    for (const char *folder : {"platform", "commons_clients", "documents", "transports", "client", "addins", "tools"}) {
        QDirIterator it(qvtest::sourcePath(folder), {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString text = QString::fromUtf8(qvtest::readFile(it.next()));
            for (auto m = call.globalMatch(text); m.hasNext();) {
                const auto match = m.next();
                // Exactly one group is filled per match, so the other, empty one is passed over.
                numbers.insert((match.captured(1).isEmpty() ? match.captured(2) : match.captured(1)).toInt());
            }
        }
    }
    return numbers;
}

TEST(LanguageFiles, EveryUsedNumberExistsInEnglishAndDeutsch)
{
    // The set merges the scan and the table without duplicates.
    QSet<int> numbers = numbersUsedInCode();
    for (int n : kUsedTextNumbers)
        numbers.insert(n);
    for (const QString &language : {QStringLiteral("English"), QStringLiteral("Deutsch")}) {
        const TLanguageFile file = installedFile(language);
        for (int n : numbers) {
            // For example, 44 becomes "00044", while 20015 stays "20015".
            const QString name = QString::number(n).rightJustified(5, u'0');
            EXPECT_TRUE(file.Contains(name)) << language.toStdString() << " lacks text " << n;
        }
    }
}

// A translation with other placeholders than the English text would fill in the wrong values.
TEST(LanguageFiles, TranslationsKeepThePlaceholders)
{
    // Matches printf-style placeholders: a percent sign, then any dashes, digits, dots, colons or
    // stars, then one letter, as in %s, %d or %-10.2f.
    static const QRegularExpression placeholder(QStringLiteral("%[-0-9.:*]*[a-zA-Z]"));
    const TLanguageFile english = installedFile("English");
    const TLanguageFile german = installedFile("Deutsch");
    for (int n : kUsedTextNumbers) {
        const QString name = QString::number(n).rightJustified(5, u'0');
        QStringList a, b;
        for (auto m = placeholder.globalMatch(english.Value(name)); m.hasNext();)
            a << m.next().captured();
        for (auto m = placeholder.globalMatch(german.Value(name)); m.hasNext();)
            b << m.next().captured();
        // The lists are compared in order, so swapping two placeholders fails even when the set is
        // the same.
        EXPECT_EQ(a, b) << "text " << n;
        // A blank German text also fails, since it would show nothing.
        EXPECT_FALSE(german.Value(name).trimmed().isEmpty()) << "text " << n;
    }
}

} // namespace
