/*
 * Writes a PDF 1.4 file object by object, straight to the device. reserveObject hands out numbers
 * from 1 up and stores a placeholder offset. beginObject records the current byte position as that
 * object's offset. The constructor reserves catalog 1, page tree 2 and info 3, and writes the
 * catalog and info at once. The page tree is written in Finish, because only then are the page
 * objects known; Finish then builds the cross-reference table from the recorded offsets. All
 * output goes through write, which stops writing after the first short or failed write and keeps
 * m_ok false from then on.
 */
#include "documents/pdf/PdfWriter.h"

#include <zlib.h>

namespace {

QByteArray pdfText(const QString &text)
{
    // Latin-1 literal string with parentheses and backslashes escaped. Characters outside Latin-1
    // are replaced by toLatin1.
    QByteArray out = "(";
    for (const char c : text.toLatin1()) {
        if (c == '(' || c == ')' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + ")";
}

// Fixed notation with two decimals, never an exponent. For example, 595.28 gives "595.28".
QByteArray number(double value) { return QByteArray::number(value, 'f', 2); }

QByteArray deflated(const QByteArray &data)
{
    // compressBound is the largest size compress2 can need. The buffer is shrunk to the real size
    // afterwards.
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(data.constData()),
                  uLong(data.size()), Z_BEST_COMPRESSION) != Z_OK)
        return QByteArray();
    out.resize(qsizetype(size));
    return out;
}

} // namespace

TPdfWriter::TPdfWriter(QIODevice *device, const TInfo &info) : m_device(device)
{
    write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    m_catalog = reserveObject();
    m_pageTree = reserveObject();
    m_info = reserveObject();
    beginObject(m_catalog);
    write("<< /Type /Catalog /Pages " + QByteArray::number(m_pageTree) + " 0 R >>\nendobj\n");
    beginObject(m_info);
    write("<< /Author " + pdfText(info.author) + " /Creator " + pdfText(info.creator) + " /Title " +
          pdfText(info.title) + " /Subject " + pdfText(info.subject) + " >>\nendobj\n");
}

int TPdfWriter::reserveObject()
{
    m_offsets.append(-1);
    return int(m_offsets.size());
}

bool TPdfWriter::beginObject(int objectNumber)
{
    // Offsets are stored by object number - 1, so object 1 uses index 0.
    m_offsets[objectNumber - 1] = m_position;
    return write(QByteArray::number(objectNumber) + " 0 obj\n");
}

bool TPdfWriter::write(const QByteArray &data)
{
    if (!m_ok)
        return false;
    // Once false, every later write, and so every later object, is skipped.
    m_ok = m_device->write(data) == data.size();
    m_position += data.size();
    return m_ok;
}

bool TPdfWriter::AddJpegPage(const QByteArray &jpeg, int pixelWidth, int pixelHeight, bool grey, const QString &name,
                             double widthPt, double heightPt)
{
    const QByteArray imageName = name.toLatin1();
    // The matrix scales the image's unit square to the page. For example, "595.28 0 0 841.89 0 0
    // cm" fills an A4 page.
    const QByteArray content =
        deflated("q\n" + number(widthPt) + " 0 0 " + number(heightPt) + " 0 0 cm\n/" + imageName + " Do\nQ\n");
    // Sets m_ok as well, so Finish also reports the failure.
    if (jpeg.isEmpty() || content.isEmpty())
        return m_ok = false;
    // Three consecutive numbers per page: the first page gets image 4, contents 5 and page 6.
    const int image = reserveObject();
    const int contents = reserveObject();
    const int page = reserveObject();

    beginObject(image);
    write("<< /Type /XObject /Subtype /Image /Width " + QByteArray::number(pixelWidth) + " /Height " +
          QByteArray::number(pixelHeight) + (grey ? " /ColorSpace /DeviceGray" : " /ColorSpace /DeviceRGB") +
          " /BitsPerComponent 8 /Filter /DCTDecode /Length " + QByteArray::number(jpeg.size()) + " >>\nstream\n");
    write(jpeg);
    write("\nendstream\nendobj\n");

    beginObject(contents);
    write("<< /Length " + QByteArray::number(content.size()) + " /Filter /FlateDecode >>\nstream\n");
    write(content);
    write("\nendstream\nendobj\n");

    beginObject(page);
    write("<< /Type /Page /Parent " + QByteArray::number(m_pageTree) + " 0 R /MediaBox [0 0 " + number(widthPt) + " " +
          number(heightPt) + "] /Resources << /ProcSet [/PDF /ImageB /ImageC] /XObject << /" + imageName + " " +
          QByteArray::number(image) + " 0 R >> >> /Contents " + QByteArray::number(contents) + " 0 R >>\nendobj\n");
    m_pages.append(page);
    return m_ok;
}

bool TPdfWriter::Finish()
{
    QByteArray kids;
    // Pages appear in the page tree in the order they were added.
    for (int page : std::as_const(m_pages))
        kids += QByteArray::number(page) + " 0 R ";
    beginObject(m_pageTree);
    write("<< /Type /Pages /Kids [" + kids.trimmed() + "] /Count " + QByteArray::number(m_pages.size()) +
          " >>\nendobj\n");
    const qint64 xref = m_position;
    // Entry 0 is the head of the free list. Then there is one line per object in number order,
    // each offset padded to ten digits.
    QByteArray table = "xref\n0 " + QByteArray::number(m_offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (qint64 offset : std::as_const(m_offsets))
        table += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    write(table);
    write("trailer\n<< /Size " + QByteArray::number(m_offsets.size() + 1) + " /Root " + QByteArray::number(m_catalog) +
          " 0 R /Info " + QByteArray::number(m_info) + " 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n");
    // A document without pages counts as a failure even when every write succeeded.
    return m_ok && !m_pages.isEmpty();
}
