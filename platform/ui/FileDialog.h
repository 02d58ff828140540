#pragma once
// File dialogs of the programs, through the same test seam as the message
// boxes (DialogScript). Filters use Qt's form, "CSV files (*.csv);;Any files (*)".
#include <QString>
#include <QStringList>

class QWidget;

namespace corvane::ui {

class FileDialog
{
public:
    // An existing file; empty when cancelled.
    static QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir = {},
        const QString& filter = {}, QString* selectedFilter = nullptr);
    // Existing files; empty when cancelled.
    static QStringList getOpenFileNames(QWidget* parent, const QString& caption, const QString& dir = {},
        const QString& filter = {}, QString* selectedFilter = nullptr);
    // A file to write; empty when cancelled.
    static QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir = {},
        const QString& filter = {}, QString* selectedFilter = nullptr);
    // An existing folder; empty when cancelled.
    static QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& dir = {});

    // Turns a filter in the Windows form "CSV files (*.csv)|*.CSV;|Any files (*.*)|*.*;"
    // (descriptions and pattern lists alternating, split by "|", patterns by
    // ";") into Qt's form. Patterns match in either letter case, as on
    // Windows, and "*.*" matches every file.
    static QString filterFromWindows(const QString& windowsFilter);
};

} // namespace corvane::ui
