// What a window does while a remote call runs: it repaints and its timers run.
// (That it takes no input meanwhile is the event loop's ExcludeUserInputEvents:
// window-system input cannot be made without Qt's private headers.)
#include "tests/rpc/LoopbackServer.h"

#include <QApplication>
#include <QLineEdit>
#include <QPaintEvent>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace corvane::rpc;
using namespace corvane::test;

namespace {

class CountingEdit : public QLineEdit
{
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        ++paints;
        QLineEdit::paintEvent(event);
    }
};

TEST(ChannelEventLoop, windowsRepaintDuringACall)
{
    LoopbackServer server;
    server.setBehaviour(Behaviour::NeverAnswer);
    HttpChannelSettings s = settingsFor(server.url());
    s.proxy = u"direct"_s;
    s.receiveTimeoutMs = 600;
    HttpChannel channel(s);

    CountingEdit edit;
    edit.show();
    edit.setFocus();
    QApplication::processEvents();

    int paintsDuringCall = -1;
    QObject context;
    QTimer::singleShot(50, &context, [&] {
        edit.paints = 0;
        edit.setPlaceholderText(u"waiting"_s);
        edit.update();
    });
    QTimer::singleShot(400, &context, [&] { paintsDuringCall = edit.paints; });
    EXPECT_EQ(dispatchFailure(channel).kind(), TransportError::Kind::Timeout);
    EXPECT_GT(paintsDuringCall, 0);
}

} // namespace
