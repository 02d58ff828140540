// cvsms-data: prints, creates and imports the client's dataset files.
#include "tools/cvsms-data/DataTool.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

// Builds the application object, passes every argument after the program name to run with streams
// on stdout and stderr, flushes both and returns run's exit status.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("cvsms-data"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    const int status = corvane::datatool::run(QCoreApplication::arguments().mid(1), out, err);
    out.flush();
    err.flush();
    return status;
}
