/*
 * Loads an .xlsx package into memory as raw part text and parsed XML, lets callers edit sheets,
 * texts, notes, styles and defined names, and writes the whole package out again. Open and Create
 * fill FParts and FPartOrder, then Load parses content types, relationships, styles, shared
 * strings and sheets. Load also erases from FParts every part it will regenerate, so FParts keeps
 * only parts that are copied through unchanged. Styles are edited in place in FStyles, and
 * FXfNumberFormats mirrors cellXfs position by position. Cells refer to FTexts and FNotes by
 * index. SaveAs rebuilds shared strings, comments, VML drawings, relationships and content-type
 * overrides from that state and writes them to a temporary file that replaces the target.
 */
#include "platform/XlsxWorkbook.h"

#include "platform/XlsxPackage.h"
#include "platform/TDateTime.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cstring>
#include <set>
#include <unordered_map>

namespace {

// Namespace written as xmlns on the shared-strings and comments parts that SaveAs builds as plain
// strings.
const char *const MainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// Used only when AddRelationship has to create a missing Relationships root, as for a new or empty
// rels document.
const char *const PackageRelNs = "http://schemas.openxmlformats.org/package/2006/relationships";

// Ends with a slash so AddRelationship can append a short kind such as "styles" or "worksheet" to
// form the full Type value.
const std::string RelType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Content type of the Override entry that AddSheet registers for each new worksheet part.
const char *const SheetContentType = "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";

// Content type that SaveAs adds as an Override for the shared-strings part when none exists for it
// yet.
const char *const SharedStringsContentType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml";

// Content type that SaveAs gives each comments part it writes.
const char *const CommentsContentType = "application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml";

// VML drawings are registered as a Default by file extension rather than per part, and only when
// comments are written.
const char *const VmlContentType = "application/vnd.openxmlformats-officedocument.vmlDrawing";

// Gives the format code for a built-in numFmtId that has no numFmt entry in the styles part; any
// id not listed here falls back to General, so IsGeneralStyle treats such a cell as General.
QString BuiltinNumberFormat(int id)
{
    switch (id) {
    case 0: return QStringLiteral("General");
    case 1: return QStringLiteral("0");
    case 2: return QStringLiteral("0.00");
    case 3: return QStringLiteral("#,##0");
    case 4: return QStringLiteral("#,##0.00");
    case 9: return QStringLiteral("0%");
    case 10: return QStringLiteral("0.00%");
    case 11: return QStringLiteral("0.00E+00");
    case 14: return QStringLiteral("mm-dd-yy");
    case 15: return QStringLiteral("d-mmm-yy");
    case 16: return QStringLiteral("d-mmm");
    case 17: return QStringLiteral("mmm-yy");
    case 18: return QStringLiteral("h:mm AM/PM");
    case 19: return QStringLiteral("h:mm:ss AM/PM");
    case 20: return QStringLiteral("h:mm");
    case 21: return QStringLiteral("h:mm:ss");
    case 22: return QStringLiteral("m/d/yy h:mm");
    case 49: return QStringLiteral("@");
    default: return QStringLiteral("General");
    }
}

// Serialises a node unindented into a string; ParseText uses it to keep a run's rPr verbatim so
// TextItemXml can write it back byte for byte.
std::string NodeXml(const pugi::xml_node &node)
{
    // A small xml_writer that collects pugixml's output chunks into Out.
    struct TWriter : pugi::xml_writer {
        std::string Out;
        void write(const void *data, size_t size) override { Out.append(static_cast<const char *>(data), size); }
    } writer;
    node.print(writer, "", pugi::format_raw);
    return writer.Out;
}

// Recounts only element children, so whitespace or comment nodes are not counted; a missing count
// attribute is prepended so it comes first on the element.
void SetCount(pugi::xml_node list)
{
    int count = 0;
    for (pugi::xml_node child = list.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element)
            ++count;
    if (pugi::xml_attribute attr = list.attribute("count"))
        attr.set_value(count);
    else
        list.prepend_attribute("count").set_value(count);
}

// Zero-based position of element among the element children of list; if element is not a child,
// the loop runs to the end and returns the total element count.
int ElementIndex(pugi::xml_node list, pugi::xml_node element)
{
    int index = 0;
    for (pugi::xml_node child = list.first_child(); child && child != element; child = child.next_sibling())
        if (child.type() == pugi::node_element)
            ++index;
    return index;
}

// Appends a relationship with the smallest free rId, e.g. existing rId1 and rId3 give rId2; a
// document with no Relationships root gets one with the package namespace first.
pugi::xml_node AddRelationship(pugi::xml_document &rels, const std::string &type, const std::string &target)
{
    pugi::xml_node root = rels.child("Relationships");
    if (!root) {
        root = rels.append_child("Relationships");
        root.append_attribute("xmlns") = PackageRelNs;
    }
    std::set<std::string> ids;
    for (pugi::xml_node r : root.children("Relationship"))
        ids.insert(r.attribute("Id").value());
    int n = 1;
    while (ids.count("rId" + std::to_string(n)))
        ++n;
    pugi::xml_node rel = root.append_child("Relationship");
    rel.append_attribute("Id") = ("rId" + std::to_string(n)).c_str();
    rel.append_attribute("Type") = (RelType + type).c_str();
    rel.append_attribute("Target") = target.c_str();
    return rel;
}

// Matches on the "/type" suffix of the Type URI, so any namespace prefix is accepted, while the
// slash keeps "styles" from matching a Type that merely ends in "xstyles".
bool IsRelType(const pugi::xml_node &rel, const char *type)
{
    const std::string value = rel.attribute("Type").value();
    const std::string suffix = std::string("/") + type;
    return value.size() >= suffix.size() && value.compare(value.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Part name and XML pairs for a minimal workbook; Create loads all of them, and LoadStyles reuses
// entry 4 (styles) when an opened book has no styles part, so the order of entries matters.
const char *const EmptyWorkbookParts[][2] = {
    {"[Content_Types].xml",
     "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
     "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
     "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
     "<Override PartName=\"/xl/workbook.xml\" "
     "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
     "<Override PartName=\"/xl/styles.xml\" "
     "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
     "</Types>"},
    {"_rels/.rels",
     "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
     "<Relationship Id=\"rId1\" "
     "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
     "Target=\"xl/workbook.xml\"/></Relationships>"},
    {"xl/workbook.xml",
     "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
     "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
     "<bookViews><workbookView/></bookViews><sheets/><calcPr calcId=\"191029\"/></workbook>"},
    {"xl/_rels/workbook.xml.rels",
     "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
     "<Relationship Id=\"rId1\" "
     "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
     "Target=\"styles.xml\"/></Relationships>"},
    {"xl/styles.xml",
     "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
     "<fonts count=\"1\"><font><sz val=\"10\"/><name val=\"Arial\"/><family val=\"2\"/></font></fonts>"
     "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
     "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
     "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
     "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
     "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
     "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
     "</styleSheet>"}};

// Template that AddSheet loads into each new sheet: one view, an empty sheetData and default page
// margins.
const char *const EmptySheetXml =
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<dimension ref=\"A1\"/><sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>"
    "<sheetFormatPr defaultRowHeight=\"12.75\"/><sheetData/>"
    "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>"
    "</worksheet>";

}  // namespace


// Keeps the QString message alongside the UTF-8 copy passed to std::runtime_error for what().
TWorkbookError::TWorkbookError(const QString &message)
    : std::runtime_error(message.toStdString()), FMessage(message)
{
}

// ---------------------------------------------------------------- workbook

TXlsxWorkbook::TXlsxWorkbook() = default;
TXlsxWorkbook::~TXlsxWorkbook() = default;

// The absolute FFileName lets SaveAs refuse to overwrite the source; FPartOrder records read order
// so SaveAs writes untouched parts in that order. If Load throws, the unique_ptr frees the
// half-built book.
std::unique_ptr<TXlsxWorkbook> TXlsxWorkbook::Open(const QString &fileName)
{
    std::unique_ptr<TXlsxWorkbook> book(new TXlsxWorkbook());
    book->FFileName = QFileInfo(fileName).absoluteFilePath();
    for (auto &part : XlsxReadPackage(fileName)) {
        book->FPartOrder.push_back(part.first);
        book->FParts[part.first] = std::move(part.second);
    }
    book->Load(fileName);
    return book;
}

// FFileName stays empty, so SaveAs skips its overwrite check; AddSheet throws on an empty or
// duplicate name, so a created book always starts with exactly one sheet.
std::unique_ptr<TXlsxWorkbook> TXlsxWorkbook::Create(const QString &sheetName)
{
    std::unique_ptr<TXlsxWorkbook> book(new TXlsxWorkbook());
    for (const auto &part : EmptyWorkbookParts) {
        book->FPartOrder.push_back(part[0]);
        book->FParts[part[0]] = part[1];
    }
    book->Load(QString());
    book->AddSheet(sheetName);
    return book;
}

// Returns a copy of the stored part text and throws TWorkbookError naming the workbook file and
// the part when the part is absent.
std::string TXlsxWorkbook::ReadPart(const std::string &name) const
{
    auto it = FParts.find(name);
    if (it == FParts.end())
        throw TWorkbookError(QStringLiteral("Книга %1 повреждена: нет части %2")
                                 .arg(FFileName, QString::fromStdString(name)));
    return it->second;
}

// Order matters: content types and root relationships locate the workbook part, whose
// relationships locate styles and shared strings, which are parsed before the sheets.
void TXlsxWorkbook::Load(const QString &fileName)
{
    // Both parts are required before anything else is parsed; otherwise the file is rejected as
    // not being an .xlsx book.
    if (!FParts.count("[Content_Types].xml") || !FParts.count("_rels/.rels"))
        throw TWorkbookError(QStringLiteral("Файл %1 не является книгой .xlsx").arg(fileName));
    FContentTypes = std::make_unique<pugi::xml_document>();
    XlsxParseXml(*FContentTypes, ReadPart("[Content_Types].xml"), "[Content_Types].xml");
    pugi::xml_document rootRels;
    XlsxParseXml(rootRels, ReadPart("_rels/.rels"), "_rels/.rels");
    // Targets here are resolved from the package root; if several officeDocument relationships
    // exist, the last one wins.
    for (pugi::xml_node rel : rootRels.child("Relationships").children("Relationship"))
        if (IsRelType(rel, "officeDocument"))
            FWorkbookPart = XlsxResolveTarget("", rel.attribute("Target").value());
    // Throws when no officeDocument relationship exists or its target part is not in the package.
    if (FWorkbookPart.empty() || !FParts.count(FWorkbookPart))
        throw TWorkbookError(QStringLiteral("Файл %1 не является книгой .xlsx").arg(fileName));
    FWorkbookDoc = std::make_unique<pugi::xml_document>();
    XlsxParseXml(*FWorkbookDoc, ReadPart(FWorkbookPart), FWorkbookPart);
    FWorkbookRels = std::make_unique<pugi::xml_document>();
    const std::string relsPart = XlsxRelsPartOf(FWorkbookPart);
    // A workbook without a rels part keeps an empty FWorkbookRels document; AddRelationship later
    // creates its root when needed.
    if (FParts.count(relsPart))
        XlsxParseXml(*FWorkbookRels, ReadPart(relsPart), relsPart);
    // Only styles and sharedStrings targets are recorded here; every other relationship stays in
    // FWorkbookRels and is saved back as it is.
    for (pugi::xml_node rel : FWorkbookRels->child("Relationships").children("Relationship")) {
        const std::string target = XlsxResolveTarget(FWorkbookPart, rel.attribute("Target").value());
        if (IsRelType(rel, "styles"))
            FStylesPart = target;
        else if (IsRelType(rel, "sharedStrings"))
            FSharedStringsPart = target;
    }
    // LoadSharedStrings runs while FTexts is still empty, so the package's shared strings occupy
    // FTexts indices 0 upward in sst order, ahead of any text added later.
    LoadStyles();
    LoadSharedStrings();
    LoadWorkbook();
    // These parts are rebuilt by SaveAs, so their raw text is dropped; erasing an empty name when
    // a book has no shared strings does nothing.
    for (const std::string &generated : {FWorkbookPart, relsPart, FStylesPart, FSharedStringsPart,
                                         std::string("[Content_Types].xml")})
        FParts.erase(generated);
    // Any part whose name contains calcChain is dropped; SaveAs removes its relationship, and its
    // Override goes because the part is no longer present.
    for (auto it = FParts.begin(); it != FParts.end();)
        it = it->first.find("calcChain") != std::string::npos ? FParts.erase(it) : std::next(it);
}

// Builds FNumberFormatIds (code to id) and FCustomFormats (id to code) from numFmts, and
// FXfNumberFormats with one code per cellXfs xf in document order, so a style index is the xf
// position.
void TXlsxWorkbook::LoadStyles()
{
    FStyles = std::make_unique<pugi::xml_document>();
    // A book without styles gets the template stylesheet, a workbook relationship to styles.xml
    // and a content-type Override, all in memory until SaveAs.
    if (FStylesPart.empty()) {
        FStylesPart = XlsxResolveTarget(FWorkbookPart, "styles.xml");
        AddRelationship(*FWorkbookRels, "styles", "styles.xml");
        XlsxParseXml(*FStyles, EmptyWorkbookParts[4][1], FStylesPart);
        pugi::xml_node types = FContentTypes->child("Types");
        pugi::xml_node o = types.append_child("Override");
        o.append_attribute("PartName") = ("/" + FStylesPart).c_str();
        o.append_attribute("ContentType") = "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml";
    } else {
        XlsxParseXml(*FStyles, ReadPart(FStylesPart), FStylesPart);
    }
    pugi::xml_node sheet = FStyles->child("styleSheet");
    for (pugi::xml_node f : sheet.child("numFmts").children("numFmt")) {
        const int id = f.attribute("numFmtId").as_int();
        FNumberFormatIds[XlsxUtf8(f.attribute("formatCode").value())] = id;
        FCustomFormats[id] = XlsxUtf8(f.attribute("formatCode").value());
    }
    for (pugi::xml_node xf : sheet.child("cellXfs").children("xf")) {
        const int id = xf.attribute("numFmtId").as_int();
        auto custom = FCustomFormats.find(id);
        // An xf whose numFmtId has a numFmt entry takes that custom code; every other id goes
        // through the built-in table.
        FXfNumberFormats.push_back(custom != FCustomFormats.end() ? custom->second : BuiltinNumberFormat(id));
    }
    // Throws when cellXfs has no xf, so FXfNumberFormats is never empty after loading.
    if (FXfNumberFormats.empty())
        throw TWorkbookError(QStringLiteral("Книга %1 повреждена: нет форматов ячеек").arg(FFileName));
}

// Plain text is the concatenation of direct t children and each run's t; runs also keep their rPr
// XML, and other child elements are ignored. Example: runs "ab" and "cd" give Plain "abcd" with
// two Runs.
TXlsxWorkbook::TText TXlsxWorkbook::ParseText(const pugi::xml_node &node) const
{
    TText text;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (std::strcmp(child.name(), "t") == 0) {
            text.Plain += XlsxDecodeText(child.child_value());
        } else if (std::strcmp(child.name(), "r") == 0) {
            TRunData run;
            run.Text = XlsxDecodeText(child.child_value("t"));
            if (pugi::xml_node props = child.child("rPr"))
                run.Props = NodeXml(props);
            text.Plain += run.Text;
            text.Runs.push_back(std::move(run));
        }
    }
    return text;
}

// With no shared-strings part, FTexts stays empty and every text is added later through AddText.
void TXlsxWorkbook::LoadSharedStrings()
{
    if (FSharedStringsPart.empty() || !FParts.count(FSharedStringsPart))
        return;
    pugi::xml_document doc;
    XlsxParseXml(doc, ReadPart(FSharedStringsPart), FSharedStringsPart);
    for (pugi::xml_node si : doc.child("sst").children("si"))
        FTexts.push_back(ParseText(si));
}

// Creates one TXlsxSheet per sheets entry, in workbook order, and moves defined names out of the
// workbook XML into FNames.
void TXlsxWorkbook::LoadWorkbook()
{
    pugi::xml_node root = FWorkbookDoc->child("workbook");
    for (pugi::xml_node s : root.child("sheets").children("sheet")) {
        const std::string id = s.attribute("r:id").value();
        std::string part;
        // The sheet's r:id is looked up among the workbook relationships; if several match, the
        // last one wins.
        for (pugi::xml_node rel : FWorkbookRels->child("Relationships").children("Relationship"))
            if (id == rel.attribute("Id").value())
                part = XlsxResolveTarget(FWorkbookPart, rel.attribute("Target").value());
        // Throws, naming the sheet, when its relationship is missing or points to a part absent
        // from the package.
        if (part.empty() || !FParts.count(part))
            throw TWorkbookError(QStringLiteral("Книга %1 повреждена: нет листа %2")
                                     .arg(FFileName, XlsxUtf8(s.attribute("name").value())));
        auto sheet = std::unique_ptr<TXlsxSheet>(new TXlsxSheet(this, XlsxUtf8(s.attribute("name").value()), part));
        sheet->Load(ReadPart(part));
        // The raw sheet part is dropped because SaveAs regenerates it through TXlsxSheet::Save;
        // LoadComments must follow sheet->Load since it reads the parsed FDoc.
        FParts.erase(part);
        LoadComments(*sheet, part);
        FSheets.push_back(std::move(sheet));
    }
    // Defined names are kept only in FNames from here on, and the element is removed so SaveAs can
    // rebuild it from that list.
    if (pugi::xml_node names = root.child("definedNames")) {
        for (pugi::xml_node n : names.children("definedName")) {
            TName name;
            name.Name = XlsxUtf8(n.attribute("name").value());
            name.Formula = XlsxUtf8(n.child_value());
            // LocalSheet holds the zero-based localSheetId, or -1 for a name that applies to the
            // whole workbook.
            name.LocalSheet = n.attribute("localSheetId") ? n.attribute("localSheetId").as_int() : -1;
            // Every other attribute is kept as a raw name and value pair and written back
            // unchanged by SaveAs.
            for (pugi::xml_attribute a : n.attributes())
                if (std::strcmp(a.name(), "name") != 0 && std::strcmp(a.name(), "localSheetId") != 0)
                    name.Attributes.emplace_back(a.name(), a.value());
            FNames.push_back(std::move(name));
        }
        root.remove_child(names);
    }
}

// Turns the sheet's comments part into notes on cells, drops the VML drawing that the sheet's
// legacyDrawing points to, and keeps the remaining relationships in FSheetRels for SaveAs.
void TXlsxWorkbook::LoadComments(TXlsxSheet &sheet, const std::string &sheetPart)
{
    auto rels = std::make_unique<pugi::xml_document>();
    const std::string relsPart = XlsxRelsPartOf(sheetPart);
    // The rels part is erased from FParts because SaveAs writes it again from FSheetRels when
    // relationships remain.
    if (FParts.count(relsPart)) {
        XlsxParseXml(*rels, ReadPart(relsPart), relsPart);
        FParts.erase(relsPart);
    }
    pugi::xml_node root = sheet.FDoc->child("worksheet");
    const std::string legacyId = root.child("legacyDrawing").attribute("r:id").value();
    pugi::xml_node list = rels->child("Relationships");
    for (pugi::xml_node rel = list.first_child(); rel;) {
        // The next sibling is taken before the current relationship may be removed, so the walk
        // continues after a removal.
        pugi::xml_node next = rel.next_sibling();
        const std::string target = XlsxResolveTarget(sheetPart, rel.attribute("Target").value());
        // A comments relationship whose target part is not in the package is left in the rels
        // unchanged.
        if (IsRelType(rel, "comments") && FParts.count(target)) {
            pugi::xml_document doc;
            XlsxParseXml(doc, ReadPart(target), target);
            std::vector<QString> authors;
            for (pugi::xml_node a : doc.child("comments").child("authors").children("author"))
                authors.push_back(XlsxUtf8(a.child_value()));
            for (pugi::xml_node c : doc.child("comments").child("commentList").children("comment")) {
                int col = 0, row = 0;
                // Comments whose ref cannot be parsed as a cell name are skipped.
                if (!XlsxParseCellName(XlsxUtf8(c.attribute("ref").value()), col, row))
                    continue;
                // An authorId beyond the authors list gives an empty author.
                const size_t author = c.attribute("authorId").as_uint();
                // EnsureCell creates the cell if needed, and the cell stores the index of the new
                // FNotes entry.
                sheet.EnsureCell(row, col).Comment =
                    AddNote(ParseText(c.child("text")).Plain, author < authors.size() ? authors[author] : QString());
            }
            FParts.erase(target);
            list.remove_child(rel);
        } else if (IsRelType(rel, "vmlDrawing") && legacyId == rel.attribute("Id").value()) {
            FParts.erase(target);
            list.remove_child(rel);
        }
        rel = next;
    }
    // legacyDrawing is removed because SaveAs passes a new relationship id to Save when the sheet
    // still has notes.
    root.remove_child("legacyDrawing");
    FSheetRels[sheetPart] = std::move(rels);
}

// Appends without checking for duplicates and returns the new index; SaveAs merges identical texts
// when it writes shared strings.
int TXlsxWorkbook::AddText(TText text)
{
    FTexts.push_back(std::move(text));
    return int(FTexts.size()) - 1;
}

int TXlsxWorkbook::AddPlainText(const QString &text)
{
    TText item;
    item.Plain = text;
    return AddText(std::move(item));
}

// Appends a note and returns its index, which a cell stores in its Comment field.
int TXlsxWorkbook::AddNote(const QString &text, const QString &author)
{
    FNotes.push_back({text, author});
    return int(FNotes.size()) - 1;
}

// Sheet numbers are 1-based: Sheet(1) is FSheets[0], and 0 or a number above SheetCount() throws.
TXlsxSheet *TXlsxWorkbook::Sheet(int index) const
{
    if (index < 1 || index > SheetCount())
        throw TWorkbookError(QStringLiteral("В книге нет листа номер %1").arg(index));
    return FSheets[size_t(index - 1)].get();
}

// Returns the first sheet whose name XlsxSameSheet accepts, or nullptr.
TXlsxSheet *TXlsxWorkbook::SheetByName(const QString &name) const
{
    for (const auto &sheet : FSheets)
        if (XlsxSameSheet(sheet->Name(), name))
            return sheet.get();
    return nullptr;
}

// Registers a new worksheet in the relationships, the sheets list and the content types, and gives
// it an empty rels document and the empty sheet template.
TXlsxSheet *TXlsxWorkbook::AddSheet(const QString &name)
{
    if (name.isEmpty() || SheetByName(name))
        throw TWorkbookError(QStringLiteral("Недопустимое имя листа: %1").arg(name));
    int n = 1;
    std::string part;
    // Loaded sheet parts were erased from FParts, so existing sheets' part names must be checked
    // separately from FParts.
    auto taken = [&](const std::string &p) {
        if (FParts.count(p))
            return true;
        for (const auto &s : FSheets)
            if (s->FPartName == p)
                return true;
        return false;
    };
    // Tries sheet1.xml, sheet2.xml and so on until a free name is found, e.g. with sheet1 and
    // sheet2 in use it picks sheet3.xml.
    do
        part = XlsxResolveTarget(FWorkbookPart, "worksheets/sheet" + std::to_string(n++) + ".xml");
    while (taken(part));
    pugi::xml_node rel = AddRelationship(*FWorkbookRels, "worksheet", XlsxAbsoluteTarget(part));
    pugi::xml_node sheets = FWorkbookDoc->child("workbook").child("sheets");
    // The new sheetId is one more than the largest existing one and at least 1, e.g. ids 1 and 5
    // give 6.
    int sheetId = 1;
    for (pugi::xml_node s : sheets.children("sheet"))
        sheetId = std::max(sheetId, s.attribute("sheetId").as_int() + 1);
    pugi::xml_node entry = sheets.append_child("sheet");
    entry.append_attribute("name") = XlsxStd(name).c_str();
    entry.append_attribute("sheetId") = sheetId;
    entry.append_attribute("r:id") = rel.attribute("Id").value();
    pugi::xml_node o = FContentTypes->child("Types").append_child("Override");
    o.append_attribute("PartName") = ("/" + part).c_str();
    o.append_attribute("ContentType") = SheetContentType;
    auto sheet = std::unique_ptr<TXlsxSheet>(new TXlsxSheet(this, name, part));
    sheet->Load(EmptySheetXml);
    FSheetRels[part] = std::make_unique<pugi::xml_document>();
    FSheets.push_back(std::move(sheet));
    return FSheets.back().get();
}

int TXlsxWorkbook::XfCount() const
{
    return int(FXfNumberFormats.size());
}

// Styles outside 0 to XfCount()-1, negatives included, report General.
QString TXlsxWorkbook::NumberFormatOfStyle(int style) const
{
    return style >= 0 && style < XfCount() ? FXfNumberFormats[size_t(style)] : QStringLiteral("General");
}

// A style counts as text only when its format code is exactly "@".
bool TXlsxWorkbook::IsTextStyle(int style) const
{
    return NumberFormatOfStyle(style) == QLatin1String("@");
}

bool TXlsxWorkbook::IsGeneralStyle(int style) const
{
    return NumberFormatOfStyle(style).compare(QLatin1String("General"), Qt::CaseInsensitive) == 0;
}

// Only General (or empty) and "@" map to built-in ids 0 and 49; any other code reuses its known id
// or gets a new numFmt entry. Lookup is case-sensitive, so codes that differ only in case get
// separate entries.
int TXlsxWorkbook::NumberFormatId(const QString &code)
{
    if (code.isEmpty() || code.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
        return 0;
    if (code == QLatin1String("@"))
        return 49;
    auto known = FNumberFormatIds.find(code);
    if (known != FNumberFormatIds.end())
        return known->second;
    // A new id is at least 164 and one above the largest custom id, e.g. custom ids 164 and 170
    // give 171.
    int id = 164;
    for (const auto &entry : FCustomFormats)
        id = std::max(id, entry.first + 1);
    pugi::xml_node sheet = FStyles->child("styleSheet");
    pugi::xml_node formats = sheet.child("numFmts");
    // A missing numFmts list is created as the first child of styleSheet.
    if (!formats)
        formats = sheet.prepend_child("numFmts");
    pugi::xml_node f = formats.append_child("numFmt");
    f.append_attribute("numFmtId") = id;
    f.append_attribute("formatCode") = XlsxStd(code).c_str();
    SetCount(formats);
    FNumberFormatIds[code] = id;
    FCustomFormats[id] = code;
    return id;
}

// Makes a copy of cellXfs entry style with a different number format and caches it per (style,
// code) pair, so repeated calls return the same index. Example: with 3 xfs, style 1 and "0.000"
// give a copy of xf 1 at index 3.
int TXlsxWorkbook::StyleWithNumberFormat(int style, const QString &code)
{
    const auto key = std::make_pair(style, code);
    auto known = FDerivedStyles.find(key);
    if (known != FDerivedStyles.end())
        return known->second;
    const int formatId = NumberFormatId(code);
    pugi::xml_node xfs = FStyles->child("styleSheet").child("cellXfs");
    pugi::xml_node base;
    int index = 0;
    // The loop visits every xf, but only the one at position style becomes base; an out-of-range
    // style leaves base null, and a new blank xf is appended instead.
    for (pugi::xml_node xf : xfs.children("xf"))
        if (index++ == style)
            base = xf;
    pugi::xml_node xf = base ? xfs.append_copy(base) : xfs.append_child("xf");
    // Both attributes are created first because assigning through a missing pugixml attribute
    // handle has no effect.
    for (const char *name : {"numFmtId", "applyNumberFormat"})
        if (!xf.attribute(name))
            xf.append_attribute(name);
    xf.attribute("numFmtId") = formatId;
    xf.attribute("applyNumberFormat") = 1;
    SetCount(xfs);
    // Pushing the code keeps FXfNumberFormats parallel to cellXfs, so the new xf's index is
    // XfCount()-1.
    FXfNumberFormats.push_back(code);
    const int derived = XfCount() - 1;
    FDerivedStyles[key] = derived;
    return derived;
}

// Builds a font element for the styles part or an rPr element for a rich text run; the font name
// goes into rFont for rPr and into name otherwise. A size of 0 or less, an empty colour and an
// empty name are left out.
std::string TXlsxWorkbook::FontXml(const TXlsxFont &font, const char *element) const
{
    const bool run = std::strcmp(element, "rPr") == 0;
    std::string xml = std::string("<") + element + ">";
    if (font.Bold)
        xml += "<b/>";
    if (font.Italic)
        xml += "<i/>";
    if (font.Underline)
        xml += "<u/>";
    if (font.Size > 0) {
        xml += "<sz val=\"";
        XlsxAppendDouble(xml, font.Size);
        xml += "\"/>";
    }
    if (!font.Color.isEmpty()) {
        xml += "<color rgb=\"";
        XlsxAppendEscaped(xml, font.Color);
        xml += "\"/>";
    }
    if (!font.Name.isEmpty()) {
        xml += run ? "<rFont val=\"" : "<name val=\"";
        XlsxAppendEscaped(xml, font.Name);
        xml += "\"/><family val=\"2\"/>";
    }
    return xml + "</" + element + ">";
}

// Reads the fields back from stored run properties; b and i count as set unless their val is
// false, u counts when present, and rFont takes precedence over name. Empty or unparsable input
// gives a default TXlsxFont.
TXlsxFont TXlsxWorkbook::ParseFont(const std::string &props)
{
    TXlsxFont font;
    pugi::xml_document doc;
    if (props.empty() || !doc.load_buffer(props.data(), props.size()))
        return font;
    const pugi::xml_node node = doc.first_child();
    // A missing sz leaves Size at 0, which FontXml then omits.
    font.Bold = node.child("b") && node.child("b").attribute("val").as_bool(true);
    font.Italic = node.child("i") && node.child("i").attribute("val").as_bool(true);
    font.Underline = bool(node.child("u"));
    font.Size = node.child("sz").attribute("val").as_double();
    font.Color = XlsxUtf8(node.child("color").attribute("rgb").value());
    font.Name = XlsxUtf8((node.child("rFont") ? node.child("rFont") : node.child("name")).attribute("val").value());
    return font;
}

// Always appends a new font and a new xf, plus a fill or border only when one is requested;
// existing entries are never reused, so each call grows the stylesheet. Returns the new cellXfs
// index.
int TXlsxWorkbook::AddStyle(const TXlsxStyle &style)
{
    pugi::xml_node sheet = FStyles->child("styleSheet");
    // Parses the XML fragment, appends a copy to the named list, recounts the list and returns the
    // new element's index.
    auto append = [&](const char *listName, const std::string &xml) {
        pugi::xml_node list = sheet.child(listName);
        pugi::xml_document piece;
        piece.load_buffer(xml.data(), xml.size());
        pugi::xml_node added = list.append_copy(piece.first_child());
        SetCount(list);
        return ElementIndex(list, added);
    };
    const int fontId = append("fonts", FontXml(style.Font, "font"));
    // Fill 0 and border 0 are the stylesheet's first entries, used when no colour or border is
    // requested.
    int fillId = 0;
    if (!style.FillColor.isEmpty())
        fillId = append("fills", "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"" + XlsxStd(style.FillColor)
                                     + "\"/><bgColor indexed=\"64\"/></patternFill></fill>");
    int borderId = 0;
    if (style.Border) {
        std::string xml = "<border>";
        for (const char *side : {"left", "right", "top", "bottom"})
            xml += std::string("<") + side + " style=\"thin\"><color indexed=\"64\"/></" + side + ">";
        borderId = append("borders", xml + "<diagonal/></border>");
    }
    const int formatId = NumberFormatId(style.NumberFormat);
    std::string xf = "<xf numFmtId=\"" + std::to_string(formatId) + "\" fontId=\"" + std::to_string(fontId)
        + "\" fillId=\"" + std::to_string(fillId) + "\" borderId=\"" + std::to_string(borderId)
        + "\" xfId=\"0\" applyNumberFormat=\"1\" applyFont=\"1\" applyFill=\"1\" applyBorder=\"1\""
          " applyAlignment=\"1\"><alignment";
    // HAlign value 0 writes no horizontal attribute and 1 to 3 map to left, center and right;
    // VAlign 0 to 2 map to bottom, center and top, and vertical is always written.
    static const char *const horizontal[] = {nullptr, "left", "center", "right"};
    static const char *const vertical[] = {"bottom", "center", "top"};
    if (horizontal[int(style.HAlign)])
        xf += std::string(" horizontal=\"") + horizontal[int(style.HAlign)] + "\"";
    xf += std::string(" vertical=\"") + vertical[int(style.VAlign)] + "\"";
    if (style.Wrap)
        xf += " wrapText=\"1\"";
    xf += "/></xf>";
    const int index = append("cellXfs", xf);
    // Keeps FXfNumberFormats parallel to cellXfs; an empty code is recorded as General, matching
    // the id 0 that NumberFormatId returns for it.
    FXfNumberFormats.push_back(style.NumberFormat.isEmpty() ? QStringLiteral("General") : style.NumberFormat);
    return index;
}

// localSheet is a 1-based sheet number, and 0 means workbook scope (stored as -1). Names match
// case-insensitively; a match only has its formula replaced and keeps its other attributes.
// Example: localSheet 2 matches localSheetId 1.
void TXlsxWorkbook::SetDefinedName(const QString &name, const QString &formula, int localSheet)
{
    const int local = localSheet - 1;
    for (TName &n : FNames)
        if (n.LocalSheet == local && n.Name.compare(name, Qt::CaseInsensitive) == 0) {
            n.Formula = formula;
            return;
        }
    TName n;
    n.Name = name;
    n.Formula = formula;
    n.LocalSheet = local;
    FNames.push_back(n);
}

// Uses the same 1-based sheet number as SetDefinedName and returns an empty string when no name
// matches.
QString TXlsxWorkbook::DefinedName(const QString &name, int localSheet) const
{
    for (const TName &n : FNames)
        if (n.LocalSheet == localSheet - 1 && n.Name.compare(name, Qt::CaseInsensitive) == 0)
            return n.Formula;
    return QString();
}

// Runs every defined name's formula through the sheet's ShiftedFormula for references to that
// sheet.
void TXlsxWorkbook::ShiftNames(const TXlsxSheet &sheet, const TXlsxRowShift &shift)
{
    for (TName &n : FNames)
        n.Formula = sheet.ShiftedFormula(n.Formula, sheet.Name(), false, shift);
}

// Only formulas of other sheets that are listed in their FQualified and still Live are rewritten.
void TXlsxWorkbook::ShiftForeignFormulas(const TXlsxSheet &sheet, const TXlsxRowShift &shift)
{
    for (const auto &other : FSheets) {
        if (other.get() == &sheet)
            continue;
        for (int id : other->FQualified) {
            TXlsxSheet::TFormula &formula = other->FFormulas[size_t(id)];
            if (formula.Live)
                formula.Text = sheet.ShiftedFormula(formula.Text, sheet.Name(), false, shift);
        }
    }
}

namespace {

// Builds one si item: a single t for plain text, or one r per run with its stored properties
// written verbatim before the t. SaveAs also reuses it for comment text.
std::string TextItemXml(const QString &plain, const std::vector<std::pair<QString, std::string>> &runs)
{
    std::string xml = "<si>";
    auto appendT = [&](const QString &text) {
        // Text with leading or trailing whitespace gets xml:space preserve.
        const bool preserve = !text.isEmpty() && (text[0].isSpace() || text[text.size() - 1].isSpace());
        xml += preserve ? "<t xml:space=\"preserve\">" : "<t>";
        XlsxAppendEscaped(xml, text);
        xml += "</t>";
    };
    if (runs.empty()) {
        appendT(plain);
    } else {
        for (const auto &run : runs) {
            xml += "<r>";
            xml += run.second;
            appendT(run.first);
            xml += "</r>";
        }
    }
    return xml + "</si>";
}

// Takes 1-based row and col and writes a hidden note shape. The anchor spans columns col to col+2
// and rows row-2 (never below 0) to row+2, while x:Row and x:Column are zero-based. Example: row
// 1, col 1 give anchor "1, 15, 0, 10, 3, 15, 3, 4", Row 0 and Column 0.
std::string VmlShape(int shapeId, int row, int col)
{
    std::string xml = "<v:shape id=\"_x0000_s" + std::to_string(shapeId)
        + "\" type=\"#_x0000_t202\" style=\"position:absolute;margin-left:80pt;margin-top:2pt;"
          "width:120pt;height:60pt;z-index:1;visibility:hidden\" fillcolor=\"#ffffe1\" o:insetmode=\"auto\">"
          "<v:fill color2=\"#ffffe1\"/><v:shadow on=\"t\" color=\"black\" obscured=\"t\"/>"
          "<v:path o:connecttype=\"none\"/><v:textbox style=\"mso-direction-alt:auto\">"
          "<div style=\"text-align:left\"></div></v:textbox><x:ClientData ObjectType=\"Note\">"
          "<x:MoveWithCells/><x:SizeWithCells/><x:Anchor>";
    xml += std::to_string(col) + ", 15, " + std::to_string(std::max(0, row - 2)) + ", 10, "
        + std::to_string(col + 2) + ", 15, " + std::to_string(row + 2) + ", 4</x:Anchor>";
    xml += "<x:AutoFill>False</x:AutoFill><x:Row>" + std::to_string(row - 1) + "</x:Row><x:Column>"
        + std::to_string(col - 1) + "</x:Column></x:ClientData></v:shape>";
    return xml;
}

}  // namespace

// Refuses to write over the file the book was opened from, compared by absolute path and, when the
// target exists, by canonical path; books made by Create have an empty FFileName and skip this
// check.
void TXlsxWorkbook::SaveAs(const QString &fileName) const
{
    const QFileInfo target(fileName);
    if (!FFileName.isEmpty()
        && (target.absoluteFilePath() == FFileName
            || (target.exists() && target.canonicalFilePath() == QFileInfo(FFileName).canonicalFilePath())))
        throw TWorkbookError(QStringLiteral("Книга %1 открыта только для чтения и не перезаписывается").arg(FFileName));

    // Shared strings: every text in use, each distinct one written once.
    std::vector<int> textIndex(FTexts.size(), -1);
    // Keyed on the serialised si XML, so identical texts added separately share one entry; the
    // value is the new sst position in order of first use.
    std::unordered_map<std::string, int> distinct;
    std::string sst;
    // total counts every text cell, repeats included, and is written as the sst count attribute.
    long long total = 0;
    for (const auto &sheet : FSheets)
        for (const auto &row : sheet->FRows) {
            if (!row)
                continue;
            for (const TXlsxSheet::TCell &cell : row->Cells) {
                if (cell.Kind != TXlsxSheet::TCell::Text)
                    continue;
                ++total;
                // textIndex maps an FTexts index to its sst position; an index already mapped
                // needs no more work.
                int &index = textIndex[size_t(cell.V.Text)];
                if (index >= 0)
                    continue;
                const TText &text = FTexts[size_t(cell.V.Text)];
                std::vector<std::pair<QString, std::string>> runs;
                for (const TRunData &run : text.Runs)
                    runs.emplace_back(run.Text, run.Props);
                // Example: FTexts entries 0 and 5 both plain "abc" serialise alike, so both map to
                // sst position 0 and the XML is added to sst once.
                auto inserted = distinct.emplace(TextItemXml(text.Plain, runs), int(distinct.size()));
                if (inserted.second)
                    sst += inserted.first->first;
                index = inserted.first->second;
            }
        }

    TXlsxParts out;
    pugi::xml_document types;
    // Working copies keep the in-memory documents unchanged, so SaveAs stays const and can run
    // more than once.
    types.reset(*FContentTypes);
    pugi::xml_document workbookRels;
    workbookRels.reset(*FWorkbookRels);
    pugi::xml_document workbook;
    workbook.reset(*FWorkbookDoc);
    std::set<std::string> commentParts;

    std::vector<std::pair<std::string, std::string>> generated;
    for (size_t k = 0; k < FSheets.size(); ++k) {
        const TXlsxSheet &sheet = *FSheets[k];
        pugi::xml_document rels;
        auto known = FSheetRels.find(sheet.FPartName);
        if (known != FSheetRels.end())
            rels.reset(*known->second);
        std::string legacyId;
        std::vector<std::tuple<int, int, int>> notes;
        // Notes are collected row by row as (1-based row, cell.Col, note index).
        for (size_t i = 0; i < sheet.FRows.size(); ++i)
            if (sheet.FRows[i])
                for (const TXlsxSheet::TCell &cell : sheet.FRows[i]->Cells)
                    if (cell.Comment >= 0)
                        notes.emplace_back(int(i) + 1, cell.Col, cell.Comment);
        if (!notes.empty()) {
            // Parts are numbered by the sheet's position, not its sheetId, e.g. the third sheet
            // gives comments3.xml and drawings/vmlDrawing3.vml, both resolved from the workbook
            // part.
            const std::string number = std::to_string(k + 1);
            std::string commentsPart = XlsxResolveTarget(FWorkbookPart, "comments" + number + ".xml");
            std::string vmlPart = XlsxResolveTarget(FWorkbookPart, "drawings/vmlDrawing" + number + ".vml");
            std::vector<QString> authors;
            std::string list;
            for (const auto &[row, col, note] : notes) {
                const TNote &n = FNotes[size_t(note)];
                // Authors are listed in order of first use, and authorId is the author's position
                // in that list.
                auto found = std::find(authors.begin(), authors.end(), n.Author);
                const size_t author = size_t(found - authors.begin());
                if (found == authors.end())
                    authors.push_back(n.Author);
                list += "<comment ref=\"";
                XlsxAppendCellName(list, col, row);
                list += "\" authorId=\"" + std::to_string(author) + "\"><text>";
                // TextItemXml output starts with the 4 characters of the si start tag and ends
                // with the 5 of its end tag; cutting both leaves only the t element inside text.
                list += TextItemXml(n.Text, {}).substr(4);
                list.resize(list.size() - 5);
                list += "</text></comment>";
            }
            std::string comments = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                   "<comments xmlns=\"" + std::string(MainNs) + "\"><authors>";
            for (const QString &author : authors) {
                comments += "<author>";
                XlsxAppendEscaped(comments, author);
                comments += "</author>";
            }
            comments += "</authors><commentList>" + list + "</commentList></comments>";
            std::string vml = "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" "
                              "xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
                              "xmlns:x=\"urn:schemas-microsoft-com:office:excel\">"
                              "<o:shapelayout v:ext=\"edit\"><o:idmap v:ext=\"edit\" data=\"" + number
                + "\"/></o:shapelayout><v:shapetype id=\"_x0000_t202\" coordsize=\"21600,21600\" o:spt=\"202\" "
                  "path=\"m,l,21600r21600,l21600,xe\"><v:stroke joinstyle=\"miter\"/>"
                  "<v:path gradientshapeok=\"t\" o:connecttype=\"rect\"/></v:shapetype>";
            // Shape ids start at (k+1)*1024+1, e.g. 2049, 2050 and so on for the second sheet,
            // matching the idmap data written above.
            int shape = int(k + 1) * 1024 + 1;
            for (const auto &[row, col, note] : notes)
                vml += VmlShape(shape++, row, col);
            vml += "</xml>";
            AddRelationship(rels, "comments", XlsxAbsoluteTarget(commentsPart));
            // The vmlDrawing relationship id is kept so Save can write the matching legacyDrawing
            // element.
            legacyId = AddRelationship(rels, "vmlDrawing", XlsxAbsoluteTarget(vmlPart)).attribute("Id").value();
            commentParts.insert(commentsPart);
            generated.emplace_back(commentsPart, std::move(comments));
            generated.emplace_back(vmlPart, std::move(vml));
        }
        // Save receives textIndex to turn FTexts indices into sst positions; legacyId is empty for
        // a sheet without notes.
        generated.emplace_back(sheet.FPartName, sheet.Save(textIndex, legacyId));
        // A rels part is written only when at least one relationship remains.
        if (rels.child("Relationships").first_child())
            generated.emplace_back(XlsxRelsPartOf(sheet.FPartName), XlsxXmlText(rels));
    }

    // Reuses the package's shared-strings part name or places sharedStrings.xml beside the
    // workbook part; the sst is written even when no cell holds text.
    const std::string sstPart =
        FSharedStringsPart.empty() ? XlsxResolveTarget(FWorkbookPart, "sharedStrings.xml") : FSharedStringsPart;
    generated.emplace_back(sstPart, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sst xmlns=\""
                                        + std::string(MainNs) + "\" count=\"" + std::to_string(total)
                                        + "\" uniqueCount=\"" + std::to_string(distinct.size()) + "\">" + sst
                                        + "</sst>");
    pugi::xml_node relList = workbookRels.child("Relationships");
    bool hasSst = false;
    // calcChain relationships are removed because Load dropped those parts; a sharedStrings
    // relationship is added only when none exists.
    for (pugi::xml_node rel = relList.first_child(); rel;) {
        pugi::xml_node next = rel.next_sibling();
        if (IsRelType(rel, "calcChain"))
            relList.remove_child(rel);
        else if (IsRelType(rel, "sharedStrings"))
            hasSst = true;
        rel = next;
    }
    if (!hasSst)
        AddRelationship(workbookRels, "sharedStrings", XlsxAbsoluteTarget(sstPart));

    pugi::xml_node root = workbook.child("workbook");
    // The definedNames element removed by LoadWorkbook is rebuilt from FNames at the position
    // XlsxWorkbookOrder gives.
    if (!FNames.empty()) {
        pugi::xml_node names = XlsxInsertOrdered(root, "definedNames", XlsxWorkbookOrder());
        for (const TName &n : FNames) {
            pugi::xml_node node = names.append_child("definedName");
            node.append_attribute("name") = XlsxStd(n.Name).c_str();
            if (n.LocalSheet >= 0)
                node.append_attribute("localSheetId") = n.LocalSheet;
            for (const auto &attr : n.Attributes)
                node.append_attribute(attr.first.c_str()) = attr.second.c_str();
            node.text().set(XlsxStd(n.Formula).c_str());
        }
    }
    // Formulas were moved and written without results: have them computed on opening.
    pugi::xml_node calc = root.child("calcPr");
    // calcPr is created when missing, and fullCalcOnLoad is created if needed and then set to 1.
    if (!calc)
        calc = XlsxInsertOrdered(root, "calcPr", XlsxWorkbookOrder());
    if (!calc.attribute("fullCalcOnLoad"))
        calc.append_attribute("fullCalcOnLoad");
    calc.attribute("fullCalcOnLoad") = 1;

    // The workbook, its relationships and the styles are written on every save.
    generated.emplace_back(FWorkbookPart, XlsxXmlText(workbook));
    generated.emplace_back(XlsxRelsPartOf(FWorkbookPart), XlsxXmlText(workbookRels));
    generated.emplace_back(FStylesPart, XlsxXmlText(*FStyles));

    // present holds every part about to be written; Overrides for other parts are removed, and the
    // rest are recorded so no duplicate Override is added.
    std::set<std::string> present;
    for (const auto &part : FParts)
        present.insert(part.first);
    for (const auto &part : generated)
        present.insert(part.first);
    pugi::xml_node typeList = types.child("Types");
    bool hasVml = false;
    std::set<std::string> overridden;
    for (pugi::xml_node t = typeList.first_child(); t;) {
        pugi::xml_node next = t.next_sibling();
        if (std::strcmp(t.name(), "Override") == 0) {
            // PartName carries a leading slash, so it is resolved from the root to match part
            // keys.
            const std::string part = XlsxResolveTarget("", t.attribute("PartName").value());
            if (!present.count(part))
                typeList.remove_child(t);
            else
                overridden.insert(part);
        } else if (std::strcmp(t.name(), "Default") == 0
                   && std::strcmp(t.attribute("Extension").value(), "vml") == 0) {
            hasVml = true;
        }
        t = next;
    }
    auto addOverride = [&](const std::string &part, const char *type) {
        if (overridden.count(part))
            return;
        pugi::xml_node o = typeList.append_child("Override");
        o.append_attribute("PartName") = ("/" + part).c_str();
        o.append_attribute("ContentType") = type;
    };
    addOverride(sstPart, SharedStringsContentType);
    for (const std::string &part : commentParts)
        addOverride(part, CommentsContentType);
    // A vml Default is added only when comment parts are written and the content types have none
    // yet.
    if (!hasVml && !commentParts.empty()) {
        pugi::xml_node d = typeList.prepend_child("Default");
        d.append_attribute("Extension") = "vml";
        d.append_attribute("ContentType") = VmlContentType;
    }

    // Content types go first, then the regenerated parts, then the untouched parts in the order
    // they were read.
    out.emplace_back("[Content_Types].xml", XlsxXmlText(types));
    for (auto &part : generated)
        out.push_back(std::move(part));
    for (const std::string &name : FPartOrder) {
        auto it = FParts.find(name);
        if (it != FParts.end())
            out.emplace_back(it->first, it->second);
    }

    // The package is written to the target name plus ".part", the old file is removed and the
    // temporary file renamed into place; if the rename fails, the temporary file is deleted and
    // TWorkbookError is thrown.
    const QString temporary = target.absoluteFilePath() + QStringLiteral(".part");
    XlsxWritePackage(temporary, out);
    QFile::remove(target.absoluteFilePath());
    if (!QFile::rename(temporary, target.absoluteFilePath())) {
        QFile::remove(temporary);
        throw TWorkbookError(QStringLiteral("Не удалось записать книгу %1").arg(target.absoluteFilePath()));
    }
}
