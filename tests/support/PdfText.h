#pragma once
#include <QString>

// What an independent reader (pdftotext, page layout kept) finds in a PDF
// file; empty when it cannot read it.
QString PdfText(const QString &AFile);
