#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// What a poppler tool (pdfinfo, pdftotext, pdftoppm) prints about a PDF, or ""
// when it could not run or could not read the file.
inline QByteArray popplerOutput(const QString& tool, const QStringList& arguments)
{
    QProcess run;
    run.start(tool, arguments);
    if (!run.waitForFinished(60000) || run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0)
        return {};
    return run.readAllStandardOutput();
}

// pdfinfo's report of a PDF ("Pages:", "Page size:" ...), "" for a file it cannot read.
inline QString pdfInfo(const QString& pdf)
{
    return QString::fromUtf8(popplerOutput(QStringLiteral("pdfinfo"), {pdf}));
}
