/*
 * Wraps the QFileDialog static calls so that a DialogScript in force answers instead of a real
 * dialog, and converts Windows-style filter strings to Qt's form. Each wrapper builds a
 * ShownFileDialog of its own kind with an empty answer. The single-file wrappers keep only the
 * first path of the answer.
 */
#include "platform/ui/FileDialog.h"

#include "platform/ui/DialogScript.h"

#include <QFileDialog>

using namespace Qt::StringLiterals;

namespace corvane::ui {

namespace {

QString first(const QStringList& answer)
{
    // A cancelled scripted answer is an empty list, which gives an empty name, just as QFileDialog
    // returns on cancel.
    return answer.isEmpty() ? QString() : answer.first();
}

} // namespace

QString FileDialog::getOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
    const QString& filter, QString* selectedFilter)
{
    // When a script answers, selectedFilter is left untouched.
    if (DialogScript* script = DialogScript::current())
        return first(script->fileDialog({ ShownFileDialog::Open, caption, dir, filter, parent, {} }));
    return QFileDialog::getOpenFileName(parent, caption, dir, filter, selectedFilter);
}

QStringList FileDialog::getOpenFileNames(QWidget* parent, const QString& caption, const QString& dir,
    const QString& filter, QString* selectedFilter)
{
    if (DialogScript* script = DialogScript::current())
        return script->fileDialog({ ShownFileDialog::OpenMany, caption, dir, filter, parent, {} });
    return QFileDialog::getOpenFileNames(parent, caption, dir, filter, selectedFilter);
}

QString FileDialog::getSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
    const QString& filter, QString* selectedFilter)
{
    if (DialogScript* script = DialogScript::current())
        return first(script->fileDialog({ ShownFileDialog::Save, caption, dir, filter, parent, {} }));
    return QFileDialog::getSaveFileName(parent, caption, dir, filter, selectedFilter);
}

QString FileDialog::getExistingDirectory(QWidget* parent, const QString& caption, const QString& dir)
{
    if (DialogScript* script = DialogScript::current())
        return first(script->fileDialog({ ShownFileDialog::Directory, caption, dir, {}, parent, {} }));
    return QFileDialog::getExistingDirectory(parent, caption, dir);
}

QString FileDialog::filterFromWindows(const QString& windowsFilter)
{
    const QStringList parts = windowsFilter.split(u'|');
    QStringList filters;
    // Parts pair up as description then patterns, and an odd trailing part is dropped. For
    // example, "Text files (*.txt)|*.txt|All|*.*" becomes "Text files (*.txt *.TXT);;All (*)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts.at(i).trimmed();
        // The description's own pattern list is replaced by the full one.
        if (description.endsWith(u')')) {
            const qsizetype open = description.lastIndexOf(u'(');
            if (open >= 0)
                description = description.left(open).trimmed();
        }
        QStringList patterns;
        for (const QString& raw : parts.at(i + 1).split(u';', Qt::SkipEmptyParts)) {
            const QString pattern = raw.trimmed();
            if (pattern.isEmpty())
                continue;
            // Each pattern is offered in lower and upper case. Both "*.*" and "*" become "*",
            // which also matches names without a dot.
            const QStringList forms = (pattern == u"*.*"_s || pattern == u"*"_s)
                ? QStringList { u"*"_s }
                : QStringList { pattern.toLower(), pattern.toUpper() };
            for (const QString& form : forms) {
                // Duplicates are skipped, so "*.txt;*.TXT" still yields the pair only once.
                if (!patterns.contains(form))
                    patterns << form;
            }
        }
        // A group whose pattern part is blank falls back to "*" rather than matching nothing.
        if (patterns.isEmpty())
            patterns << u"*"_s;
        filters << description + u" ("_s + patterns.join(u' ') + u')';
    }
    return filters.join(u";;"_s);
}

} // namespace corvane::ui
