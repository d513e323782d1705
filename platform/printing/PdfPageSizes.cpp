#include "platform/printing/PdfPageSizes.h"

#include <QByteArrayView>
#include <QFile>
#include <QRegularExpression>

#include <cmath>
#include <initializer_list>

namespace {

constexpr double kPointTolerance = 1.0;
// Far less than a start of the page filter costs.
constexpr qint64 kReferenceSearchBytes = 256LL * 1024 * 1024;

bool isPdfSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }

bool isPdfDelimiter(char c)
{
    return isPdfSpace(c) || c == '/' || c == '[' || c == ']' || c == '<' || c == '>' || c == '(' || c == ')' ||
           c == '{' || c == '}' || c == '%';
}

// Reads the objects of one dictionary entry's value, starting right after its key.
class TValueReader
{
public:
    TValueReader(QByteArrayView data, qsizetype position) : m_data(data), m_position(position) {}

    bool Expect(char c)
    {
        skipSpace();
        if (m_position >= m_data.size() || m_data[m_position] != c)
            return false;
        ++m_position;
        return true;
    }

    // A PDF number (integer or real); false for anything else, such as a reference.
    bool Number(double &value)
    {
        skipSpace();
        const qsizetype start = m_position;
        while (m_position < m_data.size() && !isPdfDelimiter(m_data[m_position]))
            ++m_position;
        if (m_position == start)
            return false;
        // A number followed by another and "R" is a reference, which the caller's next read refuses.
        bool ok = false;
        value = m_data.sliced(start, m_position - start).toByteArray().toDouble(&ok);
        return ok && std::isfinite(value);
    }

private:
    void skipSpace()
    {
        while (m_position < m_data.size() && isPdfSpace(m_data[m_position]))
            ++m_position;
    }

    QByteArrayView m_data;
    qsizetype m_position;
};

// Every place where `key` stands as a whole name, the position right after it.
template <typename Visit> bool forEachKey(QByteArrayView data, QByteArrayView key, Visit visit)
{
    for (qsizetype at = data.indexOf(key); at >= 0; at = data.indexOf(key, at + 1)) {
        const qsizetype after = at + key.size();
        if (after < data.size() && !isPdfDelimiter(data[after]))
            continue; // a longer name
        if (!visit(after))
            return false;
    }
    return true;
}

bool boxIsPaper(QByteArrayView data, qsizetype after, const QSizeF &paper)
{
    TValueReader reader(data, after);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (!reader.Expect('[') || !reader.Number(x1) || !reader.Number(y1) || !reader.Number(x2) || !reader.Number(y2) ||
        !reader.Expect(']'))
        return false;
    return std::abs(std::abs(x2 - x1) - paper.width()) <= kPointTolerance &&
           std::abs(std::abs(y2 - y1) - paper.height()) <= kPointTolerance;
}

bool unturned(QByteArrayView data, qsizetype after)
{
    TValueReader reader(data, after);
    double degrees = 0, generation = 0;
    if (!reader.Number(degrees) || std::fmod(degrees, 360.0) != 0.0)
        return false;
    // "/Rotate 12 0 R" keeps the angle elsewhere.
    return !reader.Number(generation);
}

// An array value without elements, written in place or as the object a reference names (every
// definition of it, as later updates of the file may define it again). Each reference searches the
// whole file, so `searchBudget` (bytes) bounds what a document of many pages may cost: past it the
// answer is no.
bool emptyArray(QByteArrayView data, qsizetype after, qint64 &searchBudget)
{
    TValueReader reader(data, after);
    if (reader.Expect('['))
        return reader.Expect(']');
    double number = 0, generation = 0;
    TValueReader reference = reader;
    if (!reference.Number(number) || !reference.Number(generation) || !reference.Expect('R'))
        return false;
    searchBudget -= data.size();
    if (searchBudget < 0)
        return false;
    const QByteArray object =
        QByteArray::number(qint64(number)) + ' ' + QByteArray::number(qint64(generation)) + " obj";
    int definitions = 0;
    for (qsizetype at = data.indexOf(object); at >= 0; at = data.indexOf(object, at + 1)) {
        if (at > 0 && !isPdfSpace(data[at - 1]))
            continue; // the end of a longer number
        TValueReader body(data, at + object.size());
        if (!body.Expect('[') || !body.Expect(']'))
            return false;
        ++definitions;
    }
    return definitions > 0;
}

} // namespace

std::optional<QSizeF> PdfPageSizes::PaperOf(const QString &ppdFile, const QStringList &options)
{
    QFile file(ppdFile);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString ppd = QString::fromLatin1(file.read(1024 * 1024));
    QString name;
    for (const QString &option : options) {
        const QString key = option.section(QLatin1Char('='), 0, 0);
        if (key == QLatin1String("PageSize") || key == QLatin1String("media"))
            name = option.section(QLatin1Char('='), 1);
    }
    if (name.isEmpty()) {
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("^\\*DefaultPageSize:\\s*(\\S+)"), QRegularExpression::MultilineOption)
                .match(ppd);
        if (!match.hasMatch())
            return std::nullopt;
        name = match.captured(1);
    }
    const QRegularExpressionMatch size =
        QRegularExpression(
            QStringLiteral("^\\*PageSize %1(/[^:]*)?:\\s*\"<<\\s*/PageSize\\s*\\[\\s*([0-9.]+)\\s+([0-9.]+)"
                           "\\s*\\]")
                .arg(QRegularExpression::escape(name)),
            QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption)
            .match(ppd);
    if (!size.hasMatch())
        return std::nullopt;
    const QSizeF paper(size.captured(2).toDouble(), size.captured(3).toDouble());
    if (paper.isEmpty())
        return std::nullopt;
    return paper;
}

bool PdfPageSizes::PagesAreThePaper(const QString &pdf, const QSizeF &paper)
{
    QFile file(pdf);
    if (!file.open(QIODevice::ReadOnly) || file.size() <= 0)
        return false;
    const uchar *mapped = file.map(0, file.size());
    if (!mapped)
        return false;
    const QByteArrayView data(reinterpret_cast<const char *>(mapped), file.size());
    if (!data.contains("%PDF-"))
        return false;
    // Objects the look cannot see into, and what the filter rewrites.
    for (const char *hidden : {"/ObjStm", "/AcroForm", "/UserUnit"})
        if (!forEachKey(data, QByteArrayView(hidden), [](qsizetype) { return false; }))
            return false;
    qint64 searchBudget = kReferenceSearchBytes;
    if (!forEachKey(data, "/Annots", [&](qsizetype after) { return emptyArray(data, after, searchBudget); }))
        return false;
    int boxes = 0;
    const auto paperBox = [&](qsizetype after) {
        ++boxes;
        return boxIsPaper(data, after, paper);
    };
    if (!forEachKey(data, "/MediaBox", paperBox) || boxes == 0)
        return false;
    for (const char *other : {"/CropBox", "/BleedBox", "/TrimBox", "/ArtBox"})
        if (!forEachKey(data, QByteArrayView(other), [&](qsizetype after) { return boxIsPaper(data, after, paper); }))
            return false;
    return forEachKey(data, "/Rotate", [&](qsizetype after) { return unturned(data, after); });
}
