// talvo-manpages OUTDIR DATE: writes the manual pages of talvo, talvo-mcp and talvo-widgets (roff,
// section 1, dated DATE) into OUTDIR, from the descriptions their --help prints. The build runs it.

#include "app/launch/LauncherManual.h"
#include "mcp/McpManual.h"
#include "widgets/WidgetsManual.h"

#include <QDir>
#include <QFile>

#include <cstdio>

using namespace talvo;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: talvo-manpages OUTDIR YYYY-MM-DD\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const QString date = QString::fromLatin1(argv[2]);
    for (const ProgramManual& manual : {launcherManual(), mcpManual(), widgetsManual()}) {
        QFile page(out.filePath(manual.program + QStringLiteral(".1")));
        const QByteArray text = manualPage(manual, date);
        if (!page.open(QIODevice::WriteOnly | QIODevice::Truncate) || page.write(text) != text.size()) {
            std::fprintf(stderr, "talvo-manpages: cannot write %s\n", qPrintable(page.fileName()));
            return 1;
        }
    }
    return 0;
}
