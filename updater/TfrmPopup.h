#pragma once
// A notice of the updater: a small borderless window that rises from the
// bottom-right corner of the screen's work area, stays ten seconds and fades
// away. Its text may carry a click action (blue and underlined): clicking the
// text hides the popup, runs the action and closes the popup. A right-button
// release on the popup or its close button closes it without the action.
// Each notice is a new popup that frees itself when it closes.
#include <QWidget>

#include <functional>

class QFrame;
class QLabel;
class QTimer;
class QToolButton;

namespace corvane::updater {

class TfrmPopup : public QWidget
{
    Q_OBJECT

public:
    enum class State
    {
        Rising,
        Waiting,
        Fading
    };
    static constexpr int RiseIntervalMs = 25;
    static constexpr int PauseMs = 10000;
    static constexpr int FadeIntervalMs = 15;
    static constexpr int RiseStepPixels = 5;

    explicit TfrmPopup(QWidget* owner);
    ~TfrmPopup() override;

    // Places the popup below the bottom of the work area at its right edge,
    // sets the text and the action, and starts it rising.
    void popUp(const QString& text, std::function<void()> action);

    void SetClickAction(std::function<void()> action);
    // A popup kept until answered stays in place after rising instead of
    // fading away (for a desktop without a notification area, where the offer
    // could not be called back once gone). Set before popUp().
    void setKeptUntilAnswered(bool kept) { m_keptUntilAnswered = kept; }
    bool keptUntilAnswered() const { return m_keptUntilAnswered; }
    bool hasClickAction() const { return bool(m_action); }
    State state() const { return m_state; }
    int opacity() const { return m_opacity; }
    QTimer* timer() const { return Timer1; }
    // The work area the popup moves in.
    QRect workArea() const;

    // One timer tick: the step of the current state.
    void Timer1Timer();
    void lblMessageClick();

    QFrame* Panel1 = nullptr;
    QLabel* lblMessage = nullptr;
    QToolButton* spdbtnClose = nullptr;
    QLabel* Image1 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void RiseStep();
    void WaitStep();
    void FadeStep();
    void fitText();

    QTimer* Timer1 = nullptr;
    State m_state = State::Rising;
    int m_opacity = 255;
    bool m_keptUntilAnswered = false;
    std::function<void()> m_action;
};

} // namespace corvane::updater
