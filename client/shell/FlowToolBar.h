#pragma once
// A tool bar that wraps its buttons onto further rows when the window is too
// narrow for one row (a QToolBar never wraps, it hides buttons behind an
// extension arrow). The main window switches the captions beside the images
// while it wraps and back under them when one row is enough again.
#include <QLayout>
#include <QList>
#include <QWidget>

class QToolButton;

namespace corvane::shell {

// Lays its items out left to right and starts a new row when the next one
// does not fit.
class FlowLayout : public QLayout
{
public:
    explicit FlowLayout(QWidget* parent = nullptr);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

    // Rows needed for the given width with the items' current size hints.
    int rowsFor(int width) const;

private:
    int doLayout(const QRect& rect, bool apply, int* rows) const;

    QList<QLayoutItem*> m_items;
};

class FlowToolBar : public QWidget
{
    Q_OBJECT

public:
    explicit FlowToolBar(QWidget* parent = nullptr);

    void addButton(QToolButton* button);
    const QList<QToolButton*>& buttons() const { return m_buttons; }

    // Rows the buttons occupy at the bar's current width.
    int rowCount() const;
    // True when every button fits on one row of the given width with its
    // caption under the image.
    bool fitsOnOneRowWithCaptionsUnder(int width) const;
    // Captions under the images (true) or beside them (false).
    void setCaptionsUnder(bool under);
    bool captionsUnder() const { return m_captionsUnder; }

Q_SIGNALS:
    void resized();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    FlowLayout* m_layout;
    QList<QToolButton*> m_buttons;
    bool m_captionsUnder = true;
};

} // namespace corvane::shell
