/*
 * Reads and writes the ZIP container of an xlsx workbook with libzip, and gives the workbook code
 * small XML helpers: parsing and saving parts with pugixml, escaping and decoding text, placing
 * elements in schema order, resolving relationship targets, and writing numbers and cell names.
 * Reading keeps each non-folder entry as a name and its bytes, each capped at PartLimit. Writing
 * builds a fresh archive from such a list. Every failure is thrown as a TWorkbookError with a
 * Russian reason.
 */
#include "platform/XlsxPackage.h"

#include "platform/XlsxWorkbook.h"

#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// A template or workbook part never needs more than this once inflated; a
// larger one is a damaged or hostile file and is refused before it fills memory.
constexpr zip_uint64_t PartLimit = zip_uint64_t(XlsxPartLimitMb) << 20;
// A 64 KiB buffer, held on the stack during each ReadEntry call.
constexpr zip_uint64_t ReadChunk = 1 << 16;

// libzip's reasons are English; the operator reads them in Russian.
QString ZipReasonText(int code)
{
    // Codes not listed fall to the default, which shows the number.
    switch (code) {
    case ZIP_ER_NOZIP: return QStringLiteral("это не архив ZIP");
    case ZIP_ER_EOF: return QStringLiteral("файл обрывается раньше конца");
    case ZIP_ER_INCONS: return QStringLiteral("архив противоречив (поврежден)");
    case ZIP_ER_CRC: return QStringLiteral("контрольная сумма части не сходится");
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA: return QStringLiteral("сжатые данные повреждены");
    case ZIP_ER_COMPNOTSUPP: return QStringLiteral("способ сжатия не поддерживается");
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD: return QStringLiteral("архив зашифрован");
    case ZIP_ER_MULTIDISK: return QStringLiteral("многотомные архивы не поддерживаются");
    case ZIP_ER_MEMORY: return QStringLiteral("не хватает памяти");
    case ZIP_ER_OPEN: return QStringLiteral("файл не открывается");
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
    case ZIP_ER_TELL: return QStringLiteral("ошибка чтения файла");
    case ZIP_ER_WRITE:
    case ZIP_ER_CLOSE:
    case ZIP_ER_RENAME:
    case ZIP_ER_TMPOPEN: return QStringLiteral("ошибка записи файла");
    default: return QStringLiteral("ошибка архива ZIP (код %1)").arg(code);
    }
}

// One overload for the error kept by an archive or an open entry, the other for the bare code
// zip_open reports.
QString ZipErrorText(zip_error_t *error)
{
    return ZipReasonText(zip_error_code_zip(error));
}

QString ZipErrorText(int code)
{
    return ZipReasonText(code);
}

[[noreturn]] void ThrowReadError(const QString &fileName, const QString &reason)
{
    throw TWorkbookError(QStringLiteral("Не удалось прочитать книгу %1: %2").arg(fileName, reason));
}

// Reads one entry in chunks and stops at the limit: the size the archive
// declares may lie, so it only bounds the first reservation.
void ReadEntry(zip_t *archive, zip_uint64_t index, const zip_stat_t &stat, std::string &bytes,
               QString &reason)
{
    zip_file_t *file = zip_fopen_index(archive, index, 0);
    if (!file) {
        reason = ZipErrorText(zip_get_error(archive));
        return;
    }
    if (stat.valid & ZIP_STAT_SIZE)
        bytes.reserve(size_t(std::min(stat.size, PartLimit)));
    char chunk[ReadChunk];
    zip_int64_t got = 0;
    while ((got = zip_fread(file, chunk, sizeof chunk)) > 0) {
        // Checked before appending, so bytes never grow past PartLimit; a part of exactly
        // PartLimit bytes is still accepted.
        if (bytes.size() + zip_uint64_t(got) > PartLimit) {
            reason = QStringLiteral("часть %1 после распаковки больше %2 МБ")
                         .arg(QString::fromUtf8(stat.name)).arg(XlsxPartLimitMb);
            zip_fclose(file);
            return;
        }
        bytes.append(chunk, size_t(got));
    }
    // A negative count is a read error; zero is the end. On success reason stays empty, which is
    // what the caller tests.
    if (got < 0)
        reason = ZipErrorText(zip_file_get_error(file));
    zip_fclose(file);
}

// A pugixml writer that collects the saved document into one string.
struct TStringWriter : pugi::xml_writer {
    std::string Out;
    void write(const void *data, size_t size) override
    {
        Out.append(static_cast<const char *>(data), size);
    }
};

// Returns -1 for any character that is not a hex digit, in either letter case.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

}  // namespace

TXlsxParts XlsxReadPackage(const QString &fileName)
{
    // Checked before zip_open so a missing file gets its own message.
    if (!QFileInfo(fileName).isFile())
        throw TWorkbookError(QStringLiteral("Файл книги не найден: %1").arg(fileName));
    int code = 0;
    // encodeName gives the path in the file system's 8-bit encoding.
    zip_t *archive = zip_open(QFile::encodeName(fileName).constData(), ZIP_RDONLY, &code);
    if (!archive)
        ThrowReadError(fileName, ZipErrorText(code));
    TXlsxParts parts;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        std::string bytes;
        QString reason;
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &stat) != 0)
            reason = ZipErrorText(zip_get_error(archive));
        else
            ReadEntry(archive, zip_uint64_t(i), stat, bytes, reason);
        if (!reason.isEmpty()) {
            // The archive is opened read-only, so discarding it only closes it.
            zip_discard(archive);
            ThrowReadError(fileName, reason);
        }
        const size_t nameLength = std::strlen(stat.name);
        // Names ending in '/' are folders, and empty names are skipped as well.
        if (nameLength > 0 && stat.name[nameLength - 1] != '/')  // folders are no parts
            parts.emplace_back(stat.name, std::move(bytes));
    }
    zip_discard(archive);
    return parts;
}

void XlsxWritePackage(const QString &fileName, const TXlsxParts &parts)
{
    int code = 0;
    // ZIP_TRUNCATE starts from an empty archive even when the file exists; nothing reaches the
    // disk before zip_close.
    zip_t *archive = zip_open(QFile::encodeName(fileName).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive)
        throw TWorkbookError(QStringLiteral("Не удалось записать книгу %1: %2")
                                 .arg(fileName, ZipErrorText(code)));
    // The reason is read before zip_discard, which frees the archive and its error. The unfinished
    // file is then deleted.
    auto fail = [&]() {
        const QString reason = ZipErrorText(zip_get_error(archive));
        zip_discard(archive);
        QFile::remove(fileName);
        throw TWorkbookError(QStringLiteral("Не удалось записать книгу %1: %2").arg(fileName, reason));
    };
    for (const auto &part : parts) {
        // Flag 0 means libzip does not take the buffer. It reads the bytes at zip_close, so the
        // caller's parts must stay unchanged until this function returns.
        zip_source_t *source = zip_source_buffer(archive, part.second.data(), part.second.size(), 0);
        if (!source)
            fail();
        const zip_int64_t index = zip_file_add(archive, part.first.c_str(), source,
                                               ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // A source that zip_file_add refused still belongs to the caller, so it is freed here.
            zip_source_free(source);
            fail();
        }
        // The fastest deflate level: report sheets are large and repetitive,
        // so the files stay small while saving stays quick.
        if (zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 1) != 0)
            fail();
    }
    // zip_close is where every part is compressed and written; its failure also discards the
    // archive and deletes the file.
    if (zip_close(archive) != 0)
        fail();
}

void XlsxParseXml(pugi::xml_document &doc, const std::string &xml, const std::string &partName)
{
    const pugi::xml_parse_result result =
        doc.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
    if (!result)
        throw TWorkbookError(QStringLiteral("Книга повреждена: часть %1 не читается (%2)")
                                 .arg(QString::fromStdString(partName), QString::fromUtf8(result.description())));
}

std::string XlsxXmlText(const pugi::xml_document &doc)
{
    TStringWriter writer;
    // The declaration is written by hand with standalone="yes" and pugixml's own is suppressed.
    // Raw format adds no indentation that could become text.
    writer.Out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return std::move(writer.Out);
}

void XlsxAppendEscaped(std::string &out, const std::string &utf8)
{
    // Escapes &, <, > and the double quote. A carriage return becomes a character reference so
    // that line-end normalization keeps it. Other bytes below 0x20, except tab and newline, are
    // dropped. Bytes of 0x80 and above, the UTF-8 sequences, pass unchanged through the unsigned
    // comparison.
    for (const char c : utf8) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\r': out += "&#13;"; break;
        default:
            if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n')
                out += c;
        }
    }
}

void XlsxAppendEscaped(std::string &out, const QString &text)
{
    XlsxAppendEscaped(out, text.toUtf8().toStdString());
}

QString XlsxDecodeText(const char *utf8)
{
    QString text = QString::fromUtf8(utf8);
    // Without "_x" there can be no escape, so the text is returned as it is.
    if (!text.contains(QLatin1String("_x")))
        return text;
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        // An escape _xHHHH_ spans seven characters, so "_x000D_" becomes a carriage return. If the
        // four characters are not all hex, the underscore is copied and scanning goes on from the
        // next character.
        if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && text[i + 6] == '_') {
            int value = 0;
            bool hex = true;
            for (int k = 2; k < 6 && hex; ++k) {
                const int digit = HexValue(char(text[i + k].unicode()));
                hex = digit >= 0;
                value = value * 16 + digit;
            }
            if (hex) {
                out += QChar(value);
                i += 6;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

pugi::xml_node XlsxInsertOrdered(pugi::xml_node parent, const char *name,
                                 const std::vector<const char *> &order)
{
    // A name not in the order ranks after every listed one.
    auto rank = [&](const char *element) {
        for (size_t i = 0; i < order.size(); ++i)
            if (std::strcmp(order[i], element) == 0)
                return int(i);
        return int(order.size());
    };
    const int own = rank(name);
    // The new element goes before the first element child ranked after it, and after children of
    // equal rank. Inserting "mergeCells" between "sheetData" and "pageMargins" lands it between
    // them. An unlisted name is always appended at the end.
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element && rank(child.name()) > own)
            return parent.insert_child_before(name, child);
    return parent.append_child(name);
}

const std::vector<const char *> &XlsxWorksheetOrder()
{
    // The sequence in which a worksheet's child elements must appear, used as the order for
    // XlsxInsertOrdered.
    static const std::vector<const char *> order = {
        "sheetPr", "dimension", "sheetViews", "sheetFormatPr", "cols", "sheetData", "sheetCalcPr",
        "sheetProtection", "protectedRanges", "scenarios", "autoFilter", "sortState",
        "dataConsolidate", "customSheetViews", "mergeCells", "phoneticPr", "conditionalFormatting",
        "dataValidations", "hyperlinks", "printOptions", "pageMargins", "pageSetup", "headerFooter",
        "rowBreaks", "colBreaks", "customProperties", "cellWatches", "ignoredErrors", "smartTags",
        "drawing", "legacyDrawing", "legacyDrawingHF", "drawingHF", "picture", "oleObjects",
        "controls", "webPublishItems", "tableParts", "extLst"};
    return order;
}

const std::vector<const char *> &XlsxWorkbookOrder()
{
    static const std::vector<const char *> order = {
        "fileVersion", "fileSharing", "workbookPr", "workbookProtection", "bookViews", "sheets",
        "functionGroups", "externalReferences", "definedNames", "calcPr", "oleSize",
        "customWorkbookViews", "pivotCaches", "smartTagPr", "smartTagTypes", "webPublishing",
        "fileRecoveryPr", "webPublishObjects", "extLst"};
    return order;
}

std::string XlsxResolveTarget(const std::string &sourcePart, const std::string &target)
{
    // A leading slash means a target relative to the package root; it is dropped because part
    // names are kept without it.
    if (!target.empty() && target[0] == '/')
        return target.substr(1);
    std::vector<std::string> pieces;
    const size_t slash = sourcePart.rfind('/');
    // From "xl/workbook.xml", the target "worksheets/sheet1.xml" becomes
    // "xl/worksheets/sheet1.xml". From "xl/worksheets/sheet1.xml", the target
    // "../drawings/drawing1.xml" becomes "xl/drawings/drawing1.xml".
    std::string path = (slash == std::string::npos ? std::string() : sourcePart.substr(0, slash + 1)) + target;
    size_t start = 0;
    // The last pass handles the piece after the final slash. Empty and "." pieces are skipped, and
    // a ".." above the root is dropped.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string piece = path.substr(start, end - start);
        if (piece == "..") {
            if (!pieces.empty())
                pieces.pop_back();
        } else if (!piece.empty() && piece != ".") {
            pieces.push_back(piece);
        }
        start = end + 1;
    }
    std::string result;
    for (const std::string &piece : pieces)
        result += (result.empty() ? "" : "/") + piece;
    return result;
}

std::string XlsxRelsPartOf(const std::string &part)
{
    const size_t slash = part.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? part : part.substr(slash + 1);
    // "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels"; a name without a folder gets
    // "_rels/<name>.rels".
    return dir + "_rels/" + file + ".rels";
}

std::string XlsxAbsoluteTarget(const std::string &part)
{
    // The inverse of the leading-slash rule in XlsxResolveTarget.
    return "/" + part;
}

void XlsxAppendInt(std::string &out, long long value)
{
    // 24 characters hold any long long, including its sign.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void XlsxAppendDouble(std::string &out, double value)
{
    // NaN and infinities are written as 0. to_chars without a precision writes the shortest text
    // that reads back as the same double.
    if (!std::isfinite(value))
        value = 0;
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void XlsxAppendCellName(std::string &out, int col, int row)
{
    char letters[4];
    int n = 0;
    // Columns count from 1: 1 is A, 26 is Z, 27 is AA, and 28 is AB. At most four letters are
    // written; a column of 0 or less gives none. Column 3, row 5 gives "C5".
    while (col > 0 && n < 4) {
        letters[n++] = char('A' + (col - 1) % 26);
        col = (col - 1) / 26;
    }
    while (n > 0)
        out += letters[--n];
    XlsxAppendInt(out, row);
}
