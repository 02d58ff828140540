// Helper of the kill test: works on the table file given as its argument until
// it is killed. It goes on from the steps the file already holds, makes them
// durable in batches of random size, now and then saves the whole table, and
// after every flush prints the last step that is durable.
#include "tests/dataset/CrashSteps.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <cstdio>

using namespace corvane::dataset;
using corvane::dataset::test::applyCrashStep;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    auto table = std::make_shared<Table>();
    try {
        table->loadFromFile(path);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 3;
    }
    table->setJournaled(true);
    table->setJournalFoldSize(64 * 1024); // fold often, so that kills hit folds too
    Cursor c(table);
    c.setIndexFieldNames(QStringLiteral("ID"));
    c.last();
    int k = c.isEmpty() ? 0 : c.fieldByName(QStringLiteral("ID")).asInteger();
    QRandomGenerator random(quint32(QCoreApplication::applicationPid()));
    for (;;) {
        const int batch = random.bounded(1, 60);
        for (int i = 0; i < batch; ++i)
            applyCrashStep(c, ++k);
        if (random.bounded(40) == 0)
            table->saveToFile(path);
        else
            table->flushJournal();
        std::printf("%d\n", k);
        std::fflush(stdout);
    }
}
