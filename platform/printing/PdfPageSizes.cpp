#include "platform/printing/PdfPageSizes.h"

#include <QFile>
#include <QRegularExpression>

// The library's headers without the old pointer type they still offer.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/BufferInputSource.hh>
#include <qpdf/FileInputSource.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFTokenizer.hh>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr double kPointTolerance = 1.0;
// Far less than a start of the page filter costs; a look past these limits says "not known".
// A document's page tree and its cross-reference data are a small part of it, so an ordinary
// document of thousands of pages stays well within them.
constexpr qint64 kReadBudgetBytes = 64LL * 1024 * 1024;
constexpr qint64 kDecodedObjectStreamBudgetBytes = 64LL * 1024 * 1024;
// Five bytes an object: a cross-reference of three million objects.
constexpr qint64 kDecodedCrossReferenceBudgetBytes = 16LL * 1024 * 1024;
constexpr int kMaxCrossReferenceSections = 1000;
constexpr int kMaxPageTreeNodes = 100000;

std::function<void()> &openedHook()
{
    static std::function<void()> hook;
    return hook;
}

// Passes the reads of the library on to the document and stops them once `budget` bytes are
// read: a hostile document cannot make the look read without end.
class TBoundedSource final : public InputSource
{
public:
    TBoundedSource(std::shared_ptr<InputSource> source, qint64 budget) : m_source(std::move(source)), m_left(budget) {}

    // Through read(), so that the search for a line's end is counted as well.
    qpdf_offset_t findAndSkipNextEOL() override
    {
        char chunk[4096];
        for (;;) {
            const qpdf_offset_t at = tell();
            const size_t length = read(chunk, sizeof chunk);
            if (length == 0)
                return tell();
            const char *end = std::find_if(chunk, chunk + length, [](char c) { return c == '\r' || c == '\n'; });
            if (end == chunk + length)
                continue;
            const qpdf_offset_t result = at + (end - chunk);
            seek(result + 1, SEEK_SET);
            char c = 0;
            while (read(&c, 1) == 1)
                if (c != '\r' && c != '\n') {
                    unreadCh(c);
                    break;
                }
            return result;
        }
    }
    std::string const &getName() const override { return m_source->getName(); }
    qpdf_offset_t tell() override { return m_source->tell(); }
    void seek(qpdf_offset_t offset, int whence) override { m_source->seek(offset, whence); }
    void rewind() override { m_source->rewind(); }
    size_t read(char *into, size_t length) override
    {
        last_offset = m_source->tell();
        m_left -= qint64(length);
        if (m_left < 0)
            throw std::runtime_error("the document is larger than the look reads");
        return m_source->read(into, length);
    }
    void unreadCh(char c) override { m_source->unreadCh(c); }

private:
    std::shared_ptr<InputSource> m_source;
    qint64 m_left;
};

// Counts what a stream decodes to and stops it past the budget: a small compressed stream can
// decode to gigabytes.
class TDecodedBudget final : public Pipeline
{
public:
    explicit TDecodedBudget(qint64 budget) : Pipeline("decoded budget", nullptr), m_left(budget) {}

    void write(unsigned char const *, size_t length) override
    {
        m_left -= qint64(length);
        if (m_left < 0)
            throw std::runtime_error("an object stream decodes to more than the look reads");
    }
    void finish() override {}

private:
    qint64 m_left;
};

// The library decodes an object stream whole when it first needs one of its objects; each is
// decoded here first, within the budget, so that none can take the memory.
void decodeObjectStreamsWithinBudget(QPDF &pdf)
{
    std::set<int> streams;
    for (const auto &[object, entry] : pdf.getXRefTable())
        if (entry.getType() == 2)
            streams.insert(entry.getObjStreamNumber());
    TDecodedBudget budget(kDecodedObjectStreamBudgetBytes);
    for (const int number : streams) {
        QPDFObjectHandle stream = pdf.getObjectByID(number, 0);
        bool decoded = false;
        if (!stream.isStream() || !stream.pipeStreamData(&budget, &decoded, 0, qpdf_dl_generalized, true))
            throw std::runtime_error("an object stream cannot be decoded");
    }
}

// The offset the last "startxref" near the end of the document names, or -1.
qpdf_offset_t lastCrossReferenceOffset(InputSource &source)
{
    constexpr qpdf_offset_t Tail = 1024;
    source.seek(0, SEEK_END);
    const qpdf_offset_t end = source.tell();
    const qpdf_offset_t from = std::max<qpdf_offset_t>(0, end - Tail);
    source.seek(from, SEEK_SET);
    std::string tail(size_t(end - from), '\0');
    tail.resize(source.read(tail.data(), tail.size()));
    const size_t keyword = tail.rfind("startxref");
    if (keyword == std::string::npos)
        return -1;
    size_t at = keyword + std::strlen("startxref");
    while (at < tail.size() && std::isspace(static_cast<unsigned char>(tail[at])))
        ++at;
    qpdf_offset_t offset = -1;
    for (; at < tail.size() && std::isdigit(static_cast<unsigned char>(tail[at])) && offset < end; ++at)
        offset = std::max<qpdf_offset_t>(offset, 0) * 10 + (tail[at] - '0');
    return offset < end ? offset : -1;
}

// Decodes a cross-reference stream whose dictionary was just read, its data starting after the
// "stream" keyword, within the budget; false for anything the look does not take.
bool crossReferenceStreamWithinBudget(const std::shared_ptr<InputSource> &source, QPDFTokenizer &tokenizer,
                                      QPDFObjectHandle dictionary)
{
    if (!dictionary.isDictionary() || !tokenizer.readToken(source, "look").isWord("stream"))
        return false;
    QPDFObjectHandle length = dictionary.getKey("/Length");
    QPDFObjectHandle filter = dictionary.getKey("/Filter");
    if (filter.isArray() && filter.getArrayNItems() == 1)
        filter = filter.getArrayItem(0);
    const bool flate = filter.isName() && filter.getName() == "/FlateDecode";
    if (!length.isInteger() || length.getIntValue() < 0 || length.getIntValue() > kReadBudgetBytes ||
        !(flate || filter.isNull()))
        return false;
    // The data starts after the keyword's line end.
    char c = 0;
    if (source->read(&c, 1) == 1 && c == '\r' && source->read(&c, 1) == 1 && c != '\n')
        source->unreadCh(c);
    TDecodedBudget budget(kDecodedCrossReferenceBudgetBytes);
    Pl_Flate inflate("look", &budget, Pl_Flate::a_inflate);
    Pipeline &decoded = flate ? static_cast<Pipeline &>(inflate) : budget;
    char chunk[65536];
    for (qint64 left = length.getIntValue(); left > 0;) {
        const size_t read = source->read(chunk, size_t(std::min<qint64>(left, sizeof chunk)));
        if (read == 0)
            return false;
        decoded.write(reinterpret_cast<unsigned char *>(chunk), read);
        left -= qint64(read);
    }
    decoded.finish();
    return true;
}

// The library decodes each cross-reference stream whole while it opens a document; each is
// decoded here first, within a budget, so that none can take the memory. Walks the sections as
// the library does: from "startxref" along /Prev, and a table's /XRefStm.
bool crossReferenceStreamsWithinBudget(const std::shared_ptr<InputSource> &source)
{
    QPDF references;
    references.emptyPDF();
    std::vector<qpdf_offset_t> pending{lastCrossReferenceOffset(*source)};
    std::set<qpdf_offset_t> seen;
    while (!pending.empty()) {
        const qpdf_offset_t offset = pending.back();
        pending.pop_back();
        if (offset < 0 || !seen.insert(offset).second || seen.size() > size_t(kMaxCrossReferenceSections))
            return false;
        source->seek(offset, SEEK_SET);
        QPDFTokenizer tokenizer;
        QPDFTokenizer::Token token = tokenizer.readToken(source, "look");
        bool empty = false;
        QPDFObjectHandle dictionary;
        if (token.isWord("xref")) {
            // A table: its entries up to the trailer's dictionary.
            while (!token.isWord("trailer")) {
                token = tokenizer.readToken(source, "look");
                if (token.getType() != QPDFTokenizer::tt_integer && token.getType() != QPDFTokenizer::tt_word)
                    return false;
            }
            dictionary = QPDFObjectHandle::parse(source, "look", tokenizer, empty, nullptr, &references);
            if (!dictionary.isDictionary())
                return false;
            if (QPDFObjectHandle stream = dictionary.getKey("/XRefStm"); stream.isInteger())
                pending.push_back(stream.getIntValue());
        } else {
            // A stream: "n g obj", its dictionary and its data.
            if (token.getType() != QPDFTokenizer::tt_integer ||
                tokenizer.readToken(source, "look").getType() != QPDFTokenizer::tt_integer ||
                !tokenizer.readToken(source, "look").isWord("obj"))
                return false;
            dictionary = QPDFObjectHandle::parse(source, "look", tokenizer, empty, nullptr, &references);
            if (!crossReferenceStreamWithinBudget(source, tokenizer, dictionary))
                return false;
        }
        if (QPDFObjectHandle previous = dictionary.getKey("/Prev"); previous.isInteger())
            pending.push_back(previous.getIntValue());
        else if (!previous.isNull())
            return false;
    }
    return true;
}

bool boxIsPaper(QPDFObjectHandle box, const QSizeF &paper)
{
    if (!box.isArray() || box.getArrayNItems() != 4)
        return false;
    double corners[4] = {};
    for (int i = 0; i < 4; ++i) {
        QPDFObjectHandle number = box.getArrayItem(i);
        if (!number.isNumber())
            return false;
        corners[i] = number.getNumericValue();
        if (!std::isfinite(corners[i]))
            return false;
    }
    return std::abs(std::abs(corners[2] - corners[0]) - paper.width()) <= kPointTolerance &&
           std::abs(std::abs(corners[3] - corners[1]) - paper.height()) <= kPointTolerance;
}

// What a page takes from the nodes above it when it does not say it itself.
struct TInherited
{
    QPDFObjectHandle mediaBox = QPDFObjectHandle::newNull();
    QPDFObjectHandle cropBox = QPDFObjectHandle::newNull();
    QPDFObjectHandle rotate = QPDFObjectHandle::newNull();
};

// The entries the look reads; one that names an object the document does not hold is not known,
// although a reader takes it for none.
const char *const kReadEntries[] = {"/MediaBox", "/CropBox", "/BleedBox", "/TrimBox", "/ArtBox",
                                    "/Rotate",   "/Annots",  "/Kids",     "/UserUnit"};

bool namesNothing(QPDFObjectHandle node)
{
    const std::map<std::string, QPDFObjectHandle> entries = node.getDictAsMap();
    return std::any_of(std::begin(kReadEntries), std::end(kReadEntries), [&](const char *key) {
        const auto entry = entries.find(key);
        return entry != entries.end() && QPDFObjectHandle(entry->second).isNull();
    });
}

void takeOver(QPDFObjectHandle node, TInherited &inherited)
{
    if (node.hasKey("/MediaBox"))
        inherited.mediaBox = node.getKey("/MediaBox");
    if (node.hasKey("/CropBox"))
        inherited.cropBox = node.getKey("/CropBox");
    if (node.hasKey("/Rotate"))
        inherited.rotate = node.getKey("/Rotate");
}

bool pageIsThePaper(QPDFObjectHandle page, TInherited inherited, const QSizeF &paper)
{
    if (!boxIsPaper(inherited.mediaBox, paper))
        return false;
    if (!inherited.cropBox.isNull() && !boxIsPaper(inherited.cropBox, paper))
        return false;
    for (const char *other : {"/BleedBox", "/TrimBox", "/ArtBox"})
        if (page.hasKey(other) && !boxIsPaper(page.getKey(other), paper))
            return false;
    if (!inherited.rotate.isNull() &&
        (!inherited.rotate.isNumber() || std::fmod(inherited.rotate.getNumericValue(), 360.0) != 0.0))
        return false;
    // The filter rewrites annotations; an empty list is none.
    if (page.hasKey("/Annots")) {
        QPDFObjectHandle annotations = page.getKey("/Annots");
        if (!annotations.isArray() || annotations.getArrayNItems() != 0)
            return false;
    }
    return true;
}

// Every page through the page tree, each node once: a tree that loops or names a node twice, or
// has more nodes than the look takes, counts as not known.
bool everyPageIsThePaper(QPDF &pdf, const QSizeF &paper)
{
    QPDFObjectHandle root = pdf.getRoot();
    if (!root.isDictionary() || root.hasKey("/AcroForm"))
        return false;
    std::vector<std::pair<QPDFObjectHandle, TInherited>> pending{{root.getKey("/Pages"), TInherited()}};
    std::set<QPDFObjGen> seen;
    int pages = 0;
    while (!pending.empty()) {
        auto [node, inherited] = std::move(pending.back());
        pending.pop_back();
        if (!node.isIndirect() || !node.isDictionary() || !seen.insert(node.getObjGen()).second ||
            seen.size() > size_t(kMaxPageTreeNodes) || node.hasKey("/UserUnit") || namesNothing(node))
            return false;
        takeOver(node, inherited);
        QPDFObjectHandle kids = node.getKey("/Kids");
        if (kids.isArray()) {
            const int count = kids.getArrayNItems();
            if (count > kMaxPageTreeNodes)
                return false;
            for (int i = count - 1; i >= 0; --i)
                pending.emplace_back(kids.getArrayItem(i), inherited);
            continue;
        }
        if (!pageIsThePaper(node, inherited, paper))
            return false;
        ++pages;
    }
    return pages > 0;
}

bool pagesAreThePaper(std::shared_ptr<InputSource> document, const QSizeF &paper)
{
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        // Whatever the library would mend is a document the filter may read otherwise.
        pdf.setAttemptRecovery(false);
        if (!crossReferenceStreamsWithinBudget(std::make_shared<TBoundedSource>(document, kReadBudgetBytes)))
            return false;
        pdf.processInputSource(std::make_shared<TBoundedSource>(std::move(document), kReadBudgetBytes));
        decodeObjectStreamsWithinBudget(pdf);
        return everyPageIsThePaper(pdf, paper) && !pdf.anyWarnings();
    } catch (const std::exception &) {
        return false;
    }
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
    // Not blocking, so that a pipe with nobody at its other end is refused rather than waited for.
    const int descriptor = ::open(QFile::encodeName(pdf).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    struct stat status = {};
    FILE *file = nullptr;
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || !(file = ::fdopen(descriptor, "rb"))) {
        ::close(descriptor);
        return false;
    }
    if (openedHook())
        openedHook()();
    return pagesAreThePaper(std::make_shared<FileInputSource>(pdf.toUtf8().constData(), file, true), paper);
}

bool PdfPageSizes::DocumentPagesAreThePaper(QByteArrayView document, const QSizeF &paper)
{
    return pagesAreThePaper(
        std::make_shared<BufferInputSource>("document", std::string(document.data(), size_t(document.size()))), paper);
}

void PdfPageSizes::SetOpenedHookForTests(std::function<void()> hook) { openedHook() = std::move(hook); }
