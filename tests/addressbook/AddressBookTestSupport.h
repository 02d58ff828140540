#pragma once
// Helpers of the address-book tests: a program folder with the data files and
// a data module on it, files on disk, and a driver for the one-line input box.
#include "client/addressbook/AddressBookHost.h"
#include "client/store/CVSMSDM.h"
#include "client/store/DataFiles.h"
#include "platform/dataset/Cursor.h"
#include "platform/dataset/Table.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace corvane::test::addressbook {

class ProgramFolder
{
public:
    ProgramFolder()
    {
        CreateMissingDataFiles(m_dir.path());
    }
    ~ProgramFolder() { m_dm.reset(); }

    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return QDir(m_dir.path()).filePath(name); }

    // Rows written into a data file before the data module starts (field name -> value).
    void writeRows(const QString& fileName, const QList<QVariantMap>& rows)
    {
        const auto layout = DataFileLayout(fileName);
        ASSERT_TRUE(layout.has_value());
        auto table = std::make_shared<corvane::dataset::Table>(layout->fields);
        corvane::dataset::Cursor cursor(table);
        for (const QVariantMap& row : rows) {
            cursor.append();
            for (auto it = row.begin(); it != row.end(); ++it)
                cursor.fieldByName(it.key()).setValue(it.value());
            cursor.post();
        }
        table->saveToFile(filePath(fileName));
    }

    TDM& dm()
    {
        if (!m_dm) {
            m_dm = std::make_unique<TDM>(m_dir.path());
            m_dm->DataModuleCreate();
        }
        return *m_dm;
    }

    // Waits until the data module has written every change, then reads the file afresh.
    std::shared_ptr<corvane::dataset::Table> onDisk(const QString& fileName)
    {
        if (m_dm) {
            EXPECT_TRUE(QTest::qWaitFor([this] { return !m_dm->HasUnsavedChanges(); }, 20000));
        }
        auto table = std::make_shared<corvane::dataset::Table>();
        table->loadFromFile(filePath(fileName));
        return table;
    }

    static TAddressBookHost host(corvane::sys::ISettingsAccess* settings = nullptr, const QString& home = {})
    {
        TAddressBookHost h;
        h.GetCustomFieldCaptions = [] {
            return std::array<QString, 3> { QStringLiteral("Birthday"), QStringLiteral("Custom 2"),
                QStringLiteral("Company") };
        };
        h.GetLocaleCountryCode = [] { return QStringLiteral("44"); };
        h.Settings = settings;
        h.HomeFolder = home;
        return h;
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TDM> m_dm;
};

// Rows of a table in its record order: each a map of the named fields as text.
inline QList<QStringList> rowsOf(const std::shared_ptr<corvane::dataset::Table>& table, const QStringList& fields)
{
    corvane::dataset::Cursor cursor(table);
    QList<QStringList> rows;
    for (cursor.first(); !cursor.eof(); cursor.next()) {
        QStringList row;
        for (const QString& f : fields)
            row.append(cursor.fieldByName(f).asString());
        rows.append(row);
    }
    return rows;
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Answers the next one-line input box: the text, or cancels it when `accept` is false.
inline void answerInputBox(const QString& text, bool accept = true)
{
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, text, accept] {
        auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        box->setTextValue(text);
        if (accept)
            box->accept();
        else
            box->reject();
    });
    timer->start();
}

} // namespace corvane::test::addressbook
