/*
 * Builds, all in its constructor, a main window with a command bar of tool buttons placed where a
 * menu bar would go, a left column holding a message group and a tab widget, and a right column of
 * credit controls, speed buttons and send buttons. Widgets are created with parents or added to
 * layouts, so Qt's parent ownership deletes them with the window. Only the shared popup menu and
 * the text editor are kept as public fields, so tests can open the menu or reach the editor after
 * construction.
 */
#pragma once
// A window with one of every kind of control the skins restyle, for looking
// at a skin and for checking that each skin's style sheet parses.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvane::test {

class SampleWindow : public QMainWindow
{
public:
    SampleWindow()
    {
        setWindowTitle(QStringLiteral("Corvane SMS"));
        // The command bar as the main window builds it: a plain bar of
        // auto-raised tool buttons, three of them dropping a menu down.
        auto* top = new QWidget(this);
        // Zero margins on the outer layout let the bar sit flush with the window edges.
        auto* topLayout = new QVBoxLayout(top);
        topLayout->setContentsMargins(0, 0, 0, 0);
        auto* bar = new QWidget(top);
        auto* barLayout = new QHBoxLayout(bar);
        // Spacing 0 makes the auto-raised buttons touch, with only the 2-pixel border around the
        // row.
        barLayout->setContentsMargins(2, 2, 2, 2);
        barLayout->setSpacing(0);
        // Icons come from the current style's standard pixmaps, so the window needs no image
        // files.
        QStyle* s = style();
        // Each caption's '&' marks the mnemonic letter, which Qt underlines on the button.
        const std::pair<QStyle::StandardPixmap, const char*> commands[] = {
            { QStyle::SP_DirHomeIcon, "&Contacts" },
            { QStyle::SP_DirIcon, "&Groups" },
            { QStyle::SP_FileDialogDetailedView, "&Fields" },
            { QStyle::SP_FileIcon, "&Phrases" },
            { QStyle::SP_FileIcon, "&Messages" },
            { QStyle::SP_DialogSaveButton, "&Options" },
            { QStyle::SP_MessageBoxInformation, "&About" },
        };
        // One menu is built before the loop so that all three buttons given a menu below share
        // this single object.
        menu = new QMenu(this);
        // The empty child menu, parented to the menu, makes this entry draw with a submenu arrow.
        menu->addAction(QStringLiteral("Insert Phrase"))->setMenu(new QMenu(menu));
        // The text after the tab is drawn in the menu's shortcut column.
        menu->addAction(QStringLiteral("See you soon\tAlt+1"));
        menu->addSeparator();
        menu->addAction(QStringLiteral("Create Phrase"));
        for (const auto& [icon, text] : commands) {
            auto* button = new QToolButton(bar);
            button->setIcon(s->standardIcon(icon));
            button->setIconSize(QSize(20, 20));
            button->setText(QString::fromLatin1(text));
            button->setAutoRaise(true);
            button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
            // Wrapping the caption in a QByteArray makes the checks below compare contents rather
            // than pointers.
            const QByteArray caption(text);
            // InstantPopup opens the menu on any click on the button, with no separate arrow
            // section.
            if (caption == "&Phrases" || caption == "&Fields" || caption == "&Messages") {
                button->setMenu(menu);
                button->setPopupMode(QToolButton::InstantPopup);
            }
            // setDown only changes how the button is drawn, so Contacts shows the pressed look
            // without a click.
            if (caption == "&Contacts")
                button->setDown(true);
            barLayout->addWidget(button);
        }
        // The stretch after the last button keeps the row packed to the left.
        barLayout->addStretch(1);
        topLayout->addWidget(bar);
        setMenuWidget(top);

        auto* central = new QWidget(this);
        auto* columns = new QHBoxLayout(central);
        auto* left = new QVBoxLayout;
        // Stretch 1 here and none for the right column lets the left column take any extra width.
        columns->addLayout(left, 1);

        auto* msg = new QGroupBox(QStringLiteral("Message"), central);
        auto* msgLayout = new QVBoxLayout(msg);
        editor = new QPlainTextEdit(msg);
        editor->setPlainText(QStringLiteral("Meeting moved to Thursday at ten.\nSee you there :-)"));
        // The editor gets its own bold 12-point font and a dark blue text colour through its
        // palette, so it carries settings of its own besides any sheet.
        QFont font(QStringLiteral("MS Sans Serif"));
        font.setPointSize(12);
        font.setBold(true);
        editor->setFont(font);
        QPalette p = editor->palette();
        p.setColor(QPalette::Text, QColor(0, 0, 0x80));
        editor->setPalette(p);
        msgLayout->addWidget(editor);
        auto* counters = new QHBoxLayout;
        counters->addWidget(new QLabel(QStringLiteral("Message Packets :"), msg));
        counters->addWidget(new QLabel(QStringLiteral("1"), msg));
        counters->addStretch(1);
        counters->addWidget(new QLabel(QStringLiteral("Characters :"), msg));
        counters->addWidget(new QLabel(QStringLiteral("52"), msg));
        msgLayout->addLayout(counters);
        auto* to = new QHBoxLayout;
        to->addWidget(new QLabel(QStringLiteral(" To "), msg));
        auto* country = new QComboBox(msg);
        country->addItems({ QStringLiteral("44"), QStringLiteral("1"), QStringLiteral("49") });
        to->addWidget(country);
        auto* number = new QLineEdit(QStringLiteral("07700 900123"), msg);
        to->addWidget(number, 1);
        msgLayout->addLayout(to);
        auto* from = new QHBoxLayout;
        from->addWidget(new QRadioButton(QStringLiteral("Name"), msg));
        from->addWidget(new QLineEdit(msg), 1);
        auto* check = new QCheckBox(QStringLiteral("Auto Login"), msg);
        check->setChecked(true);
        from->addWidget(check);
        msgLayout->addLayout(from);
        // Stretch 1 gives the message group the spare height, while the tab widget keeps its own
        // height.
        left->addWidget(msg, 1);

        auto* tabs = new QTabWidget(central);
        // Six rows by three columns; the loop fills 18 items such as "Cell 2.1" for row 2, column
        // 1.
        auto* table = new QTableWidget(6, 3, tabs);
        table->setHorizontalHeaderLabels(
            { QStringLiteral("Forename"), QStringLiteral("Surname"), QStringLiteral("Cell") });
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 3; ++c)
                table->setItem(r, c, new QTableWidgetItem(QStringLiteral("Cell %1.%2").arg(r).arg(c)));
        table->setAlternatingRowColors(true);
        // Row 1 is the second row, so a selected row sits between unselected ones, with
        // alternating colours visible around it.
        table->selectRow(1);
        // A fixed height of 120 keeps the table from growing with the window.
        table->setFixedHeight(120);
        tabs->addTab(table, QStringLiteral("Contacts"));
        auto* list = new QListWidget(tabs);
        list->addItems({ QStringLiteral("Family"), QStringLiteral("Work"), QStringLiteral("Club") });
        tabs->addTab(list, QStringLiteral("Groups"));
        left->addWidget(tabs);

        auto* right = new QVBoxLayout;
        columns->addLayout(right);
        auto* credit = new QGroupBox(QStringLiteral("Messages"), central);
        auto* creditLayout = new QVBoxLayout(credit);
        creditLayout->addWidget(new QLabel(QStringLiteral("Available: 120"), credit));
        creditLayout->addWidget(new QPushButton(QStringLiteral("&Buy More"), credit));
        auto* progress = new QProgressBar(credit);
        // With the default 0 to 100 range, 40 draws the bar 40 percent full.
        progress->setValue(40);
        creditLayout->addWidget(progress);
        right->addWidget(credit);
        auto* speedBar = new QFrame(central);
        speedBar->setFrameShape(QFrame::Box);
        speedBar->setFrameShadow(QFrame::Sunken);
        auto* speedLayout = new QVBoxLayout(speedBar);
        speedLayout->setContentsMargins(2, 2, 2, 2);
        speedLayout->setSpacing(0);
        // Passes 1 to 3 make "Speed 1" to "Speed 3" and pass 4 makes "&Settings", each 101 by 36
        // pixels.
        for (int i = 1; i <= 4; ++i) {
            auto* speed = new QToolButton(speedBar);
            speed->setText(i == 4 ? QStringLiteral("&Settings") : QStringLiteral("Speed %1").arg(i));
            speed->setIcon(s->standardIcon(QStyle::SP_ArrowRight));
            speed->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            speed->setAutoRaise(true);
            speed->setFixedSize(101, 36);
            speedLayout->addWidget(speed);
        }
        right->addWidget(speedBar);
        // The stretch pushes the two push buttons to the bottom of the right column.
        right->addStretch(1);
        auto* schedule = new QPushButton(QStringLiteral("Schedule Send"), central);
        right->addWidget(schedule);
        auto* send = new QPushButton(QStringLiteral("Send Now (F5)"), central);
        // The default button is drawn with the extra frame the style gives to a default button.
        send->setDefault(true);
        right->addWidget(send);
        setCentralWidget(central);
        statusBar()->showMessage(QStringLiteral("Ready"));
        resize(560, 470);
    }

    QMenu* menu = nullptr;
    QPlainTextEdit* editor = nullptr;
};

} // namespace corvane::test
