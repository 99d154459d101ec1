/*
 * Runs an embedded Python script under /usr/bin/python3 that opens a workbook with openpyxl twice,
 * once with its formulas and once with their stored results, and prints one JSON object describing
 * every sheet. ReadWithOpenpyxl starts the script with the file name as its argument, waits for it
 * and parses what it prints. Any timeout or error exit ends the test process. OpenpyxlCell then
 * picks one cell's object out of that JSON by sheet index and cell reference.
 */
#include "OpenpyxlReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

namespace {

// The script skips cells that have neither a value nor a comment. A comment on a valueless cell
// gives type "empty". Types are tested in order, with datetime before bool and bool before
// int/float, because a Python bool is also an int and would otherwise be typed "number". The
// "cached" field is set only for formulas, from the data-only load. Rich-text runs come from
// shared strings that have runs, and are matched to out["sheets"] by the sheet's position in
// workbook.xml. A relationship target with a leading slash is taken from the package root; any
// other target is joined under xl/.
const char *const Script = R"PY(
import sys, json, zipfile, datetime, posixpath
import xml.etree.ElementTree as ET
import openpyxl
path = sys.argv[1]
wb = openpyxl.load_workbook(path)
# The results stored with formulas, as a reader that does not calculate sees them.
cached = openpyxl.load_workbook(path, data_only=True)
out = {"sheets": []}
for ws in wb.worksheets:
    cells = {}
    for row in ws.iter_rows():
        for c in row:
            v = c.value
            if v is None and c.comment is None:
                continue
            if isinstance(v, datetime.datetime):
                t, v = "date", v.isoformat()
            elif isinstance(v, bool):
                t = "bool"
            elif isinstance(v, (int, float)):
                t = "number"
            elif isinstance(v, str) and c.data_type == "f":
                t = "formula"
            elif isinstance(v, str):
                t = "text"
            elif v is None:
                t = "empty"
            else:
                t, v = type(v).__name__, str(v)
            cells[c.coordinate] = {"value": v, "type": t, "format": c.number_format,
                                   "bold": bool(c.font.b), "border": c.border.left.style or "",
                                   "comment": c.comment.text if c.comment else None,
                                   "cached": cached[ws.title][c.coordinate].value if t == "formula" else None}
    out["sheets"].append({"name": ws.title, "cells": cells,
                          "merged": sorted(str(r) for r in ws.merged_cells.ranges),
                          "heights": {str(k): d.height for k, d in ws.row_dimensions.items() if d.height},
                          "print_area": ",".join(ws.print_area) if isinstance(ws.print_area, list) else (ws.print_area or ""), "max_row": ws.max_row, "runs": {}})
# openpyxl of this release drops rich text, so the runs are read from the package itself.
ns = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main",
      "r": "http://schemas.openxmlformats.org/officeDocument/2006/relationships",
      "p": "http://schemas.openxmlformats.org/package/2006/relationships"}
z = zipfile.ZipFile(path)
strings = []
if "xl/sharedStrings.xml" in z.namelist():
    for si in ET.fromstring(z.read("xl/sharedStrings.xml")).findall("m:si", ns):
        runs = []
        for r in si.findall("m:r", ns):
            rpr = r.find("m:rPr", ns)
            runs.append({"text": "".join(t.text or "" for t in r.findall("m:t", ns)),
                         "bold": rpr is not None and rpr.find("m:b", ns) is not None,
                         "italic": rpr is not None and rpr.find("m:i", ns) is not None})
        strings.append(runs)
rels = {r.get("Id"): r.get("Target") for r in ET.fromstring(z.read("xl/_rels/workbook.xml.rels")).findall("p:Relationship", ns)}
sheets = ET.fromstring(z.read("xl/workbook.xml")).find("m:sheets", ns).findall("m:sheet", ns)
for i, s in enumerate(sheets):
    target = rels[s.get("{%s}id" % ns["r"])]
    part = target[1:] if target.startswith("/") else posixpath.normpath("xl/" + target)
    for c in ET.fromstring(z.read(part)).iter("{%s}c" % ns["m"]):
        if c.get("t") == "s" and strings[int(c.find("m:v", ns).text)]:
            out["sheets"][i]["runs"][c.get("r")] = strings[int(c.find("m:v", ns).text)]
print(json.dumps(out))
)PY";

}  // namespace

QJsonObject ReadWithOpenpyxl(const QString &fileName)
{
    QProcess python;
    // The -c option passes the script text; fileName follows it and becomes sys.argv[1].
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(Script), fileName});
    // The timeout is 60000 ms. A timeout or nonzero exit is fatal, and the script's stderr goes
    // into the message.
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        qFatal("openpyxl could not read %s: %s", qPrintable(fileName), python.readAllStandardError().constData());
    // Output that does not parse as a JSON object gives an empty QJsonObject.
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

QJsonObject OpenpyxlCell(const QJsonObject &book, const QString &ref, int sheet)
{
    // A missing "sheets" key or cell reference falls through the toObject steps to an empty
    // object, not an error.
    return book[QStringLiteral("sheets")].toArray()[sheet].toObject()[QStringLiteral("cells")].toObject()[ref].toObject();
}
