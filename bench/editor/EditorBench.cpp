// Keystrokes in a 640-character message: how long one key takes to reach the
// character and packet counters. The target is well under 1 ms a keystroke.
//
//   bench_editor [--json] [--blocks N]      the table (or JSON list) below
//   bench_editor --benchmark_filter=...     the Google Benchmark cases
//
// The table holds each case against its reference: the same keys typed into a
// bare QPlainTextEdit holding the same text, with nothing listening (what Qt
// itself costs). The two sides run in alternating blocks of 100 keys; the
// figures are the medians of the blocks' times per key.
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include "client/compose/MsgEditor.h"
#include "client/compose/MsgRules.h"
#include "platform/system/SettingsAccess.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

class NoSettings : public corvane::sys::ISettingsAccess
{
public:
    QString ReadSetting(const QString&, const QString&) const override { return {}; }
    void WriteSetting(const QString&, const QString&, const QString&) override { }
    int ReadIntSetting(const QString&, const QString&) const override { return 0; }
    void WriteIntSetting(const QString&, const QString&, int) override { }
};

// The editor in a window, holding a message of 640 characters.
struct Editor
{
    explicit Editor(bool asTemplate)
    {
        widgets = CreateMsgEditorWidgets(&window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(widgets.moMsg);
        layout->addWidget(widgets.lblCharCount);
        layout->addWidget(widgets.lblMsgPacketsValue);
        editor = std::make_unique<TMsgEditor>(settings, widgets);
        editor->SetSignatureSize(20);
        QString text;
        while (text.size() < 639)
            text += u"Meeting moved to Thursday at ten, room four. "_s;
        text.truncate(639);
        if (asTemplate)
            text.replace(0, 10, u"#Forename#"_s);
        widgets.moMsg->setPlainText(text);
        widgets.moMsg->moveCursor(QTextCursor::End);
        window.resize(500, 300);
    }

    // One key typed and taken back, so the message stays at 639-640 characters.
    void typeAndUndo()
    {
        QTest::keyClick(widgets.moMsg, Qt::Key_X);
        QTest::keyClick(widgets.moMsg, Qt::Key_Backspace);
    }

    NoSettings settings;
    QWidget window;
    TMsgEditorWidgets widgets;
    std::unique_ptr<TMsgEditor> editor;
};

// Time per keystroke (CPU time of this thread), shown as "per_key".
void perKey(benchmark::State& state, int keysPerIteration)
{
    state.counters["per_key"] = benchmark::Counter(static_cast<double>(state.iterations() * keysPerIteration),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The counters alone, as every change of the text recomputes them.
void BM_UpdateCharCount(benchmark::State& state)
{
    Editor e(false);
    for (auto _ : state)
        e.editor->UpdateCharCount();
    perKey(state, 1);
    benchmark::DoNotOptimize(e.widgets.lblCharCount->text());
}
BENCHMARK(BM_UpdateCharCount);

// A key press and release in the editor: the text changes and the counters follow.
void BM_Keystroke(benchmark::State& state)
{
    Editor e(state.range(0) != 0);
    for (auto _ : state)
        e.typeAndUndo();
    perKey(state, 2);
    if (e.widgets.lblCharCount->text() != (state.range(0) ? u"-"_s : u"661"_s))
        state.SkipWithError("the counters did not follow the text");
}
BENCHMARK(BM_Keystroke)->Arg(0)->Arg(1)->ArgName("template");

// The same with the window shown and the event loop run after every key, so
// that what changed (the edited line and the counters) is painted.
void BM_KeystrokeAndPaint(benchmark::State& state)
{
    Editor e(false);
    e.window.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        QTest::keyClick(e.widgets.moMsg, Qt::Key_X);
        QCoreApplication::processEvents();
        QTest::keyClick(e.widgets.moMsg, Qt::Key_Backspace);
        QCoreApplication::processEvents();
    }
    perKey(state, 2);
}
BENCHMARK(BM_KeystrokeAndPaint);

// ---- The table: each case against a bare editor, in alternating blocks ----------------

// A bare editor holding the same text: the reference.
struct BareEditor
{
    BareEditor()
    {
        auto* layout = new QVBoxLayout(&window);
        edit = new QPlainTextEdit(&window);
        layout->addWidget(edit);
        QString text;
        while (text.size() < 639)
            text += u"Meeting moved to Thursday at ten, room four. "_s;
        text.truncate(639);
        edit->setPlainText(text);
        edit->moveCursor(QTextCursor::End);
        window.resize(500, 300);
    }
    QWidget window;
    QPlainTextEdit* edit = nullptr;
};

// Microseconds per key over a block of 50 keys typed and taken back.
double blockUs(QPlainTextEdit* target, bool paint)
{
    constexpr int kPairs = 50;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kPairs; ++i) {
        QTest::keyClick(target, Qt::Key_X);
        if (paint)
            QCoreApplication::processEvents();
        QTest::keyClick(target, Qt::Key_Backspace);
        if (paint)
            QCoreApplication::processEvents();
    }
    return double(t.nsecsElapsed()) / 1e3 / (2 * kPairs);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int runTable(int blocks, bool json)
{
    struct Row
    {
        const char* measure;
        bool asTemplate;
        bool paint;
        double ours = 0;
        double reference = 0;
    };
    std::vector<Row> rows = {
        { "keystroke in a 640-character message, counters updated", false, false },
        { "the same in a template message", true, false },
        { "keystroke, shown and painted", false, true },
    };
    for (Row& row : rows) {
        Editor ours(row.asTemplate);
        BareEditor bare;
        if (row.paint) {
            ours.window.show();
            bare.window.show();
            QCoreApplication::processEvents();
        }
        blockUs(ours.widgets.moMsg, row.paint);   // warm-up of both
        blockUs(bare.edit, row.paint);
        std::vector<double> o;
        std::vector<double> r;
        for (int b = 0; b < blocks; ++b) {
            o.push_back(blockUs(ours.widgets.moMsg, row.paint));
            r.push_back(blockUs(bare.edit, row.paint));
        }
        row.ours = median(o);
        row.reference = median(r);
    }
    if (json) {
        std::printf("[\n");
        for (size_t i = 0; i < rows.size(); ++i) {
            const Row& r = rows[i];
            std::printf("  {\"measure\": \"%s\", \"ours\": %.2f, \"reference\": %.2f, \"ratio\": %.3f, \"unit\": \"us\"}%s\n",
                r.measure, r.ours, r.reference, r.ours / r.reference, i + 1 < rows.size() ? "," : "");
        }
        std::printf("]\n");
        return 0;
    }
    std::printf("Per key, median of %d blocks of 100 keys a side, in turns. Reference: a bare QPlainTextEdit with the "
                "same text and nothing listening.\n",
        blocks);
    std::printf("%-58s %10s %10s %7s\n", "measure", "ours us", "ref us", "ratio");
    for (const Row& r : rows)
        std::printf("%-58s %10.1f %10.1f %7.2f\n", r.measure, r.ours, r.reference, r.ours / r.reference);
    std::printf("target: well under 1000 us a key\n");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const bool gbench = std::any_of(args.begin(), args.end(), [](const QString& a) { return a.startsWith(u"--benchmark"_s); });
    if (!gbench) {
        int blocks = 21;
        if (const qsizetype at = args.indexOf(u"--blocks"_s); at >= 0 && at + 1 < args.size())
            blocks = std::max(1, args[at + 1].toInt());
        return runTable(blocks, args.contains(u"--json"_s));
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
