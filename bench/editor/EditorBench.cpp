// Keystrokes in a 640-character message: how long one key takes to reach the
// character and packet counters. The target is well under 1 ms a keystroke.
//
//   bench_editor [--benchmark_filter=...]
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

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
