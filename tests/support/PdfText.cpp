/*
 * Runs pdftotext with -layout, writing to stdout, and returns its text, or an empty string on
 * failure or timeout.
 */
#include "tests/support/PdfText.h"

#include <QProcess>

QString PdfText(const QString &AFile)
{
    QProcess reader;
    reader.start("pdftotext", {"-layout", AFile, "-"});
    if (!reader.waitForFinished(30000) || reader.exitCode() != 0)
        return QString();
    return QString::fromUtf8(reader.readAllStandardOutput());
}
