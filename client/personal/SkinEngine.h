#pragma once
// Skins: a small engine over Qt style sheets.
//
// TSkinData holds the skin data (one style sheet) and whether skinning is on.
// While it is on, it gives that sheet to every top-level window of the program
// that has no parent window; windows with a parent take it from their parent,
// since style sheets cascade. A window whose "tag" property is 99 is never
// skinned: such a window must be created without a parent window (it may still
// centre itself on an owner), or it would take its parent's sheet.
//
// TSkinStore lists the five built-in skins, kept as style sheets in the
// program's resources. TSkinManager holds the main window's skin state (the
// current skin file name and built-in number) and its two operations,
// ApplySkinFile and ApplyBuiltInSkin, with the rule used at start-up.
#include "platform/Exception.h"

#include <QObject>
#include <QString>
#include <QStringList>

class QWidget;

namespace corvane::sys {
class ISettingsAccess;
}

// A skin file that cannot be used: unreadable, too large, not text, or with
// broken structure. Nothing was changed when it is raised.
class ESkinError : public corvane::Exception
{
public:
    using corvane::Exception::Exception;
};

class TSkinData : public QObject
{
    Q_OBJECT

public:
    // Windows (and their contents) with this tag stay unskinned.
    static constexpr int UnskinnedTag = 99;
    static bool IsUnskinned(const QWidget* window);

    // Starts inactive, holding the designed default skin.
    explicit TSkinData(QObject* parent = nullptr);
    ~TSkinData() override;

    // Loads the skin of a file. An empty path loads nothing; a path to a file
    // that does not exist leaves the current skin data as it is. A file that
    // exists but cannot be used raises ESkinError and changes nothing.
    void LoadFromFile(const QString& path);
    // Loads built-in skin number index + 1; a position beyond the last is ignored.
    void LoadFromStore(int index);
    // Loads skin data that was read and checked already.
    void LoadStyleSheet(const QString& sheet);

    bool Active() const { return m_active; }
    void SetActive(bool active);

    // The skin data held now (a style sheet).
    const QString& StyleSheet() const { return m_sheet; }
    // Gives the current state to every top-level window again.
    void Refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyTo(QWidget* window) const;

    QString m_sheet;
    bool m_active = false;
};

namespace TSkinStore {
// Built-in skins 1 to 5; number 0 is "no skin".
inline constexpr int Count = 5;
// "Blue Fold", "iTunes", "MacOS", "XP Blue Steel Square", "X-Box" for 1 to 5;
// "< None >" for 0 (translated).
QString Name(int number);
// The style sheet of store item index (0 to 4); empty beyond.
QString StyleSheet(int index);
// The designed default skin the engine starts with.
QString DefaultStyleSheet();
} // namespace TSkinStore

// Reads and checks a skin file: UTF-8 text, at most 1 MiB, comments, strings
// and braces closed. Raises ESkinError with the reason.
QString ReadSkinFile(const QString& path);

// The file names (with extension, without folder) of the "*.skn" files in a
// folder, sorted by name; empty when the folder is missing.
QStringList FindSkinFiles(const QString& skinsFolder);

class TSkinManager : public QObject
{
    Q_OBJECT

public:
    // The text that stands for "no skin file".
    static QString NoSkinFile();

    explicit TSkinManager(const QString& programDir, QObject* parent = nullptr);

    // The folder "Skins" of the program folder.
    QString SkinsFolder() const;

    // Uses a skin file of the Skins folder, or with an empty name or
    // "< None >" falls back to the current built-in number. A file missing
    // from the folder keeps the engine's skin data and switches skinning on.
    // A name that is not a plain file name, or a file that cannot be used,
    // raises ESkinError and changes nothing.
    void ApplySkinFile(const QString& name);
    // Uses built-in skin n: 0 or less switches skinning off; a number above
    // the last keeps the engine's skin data and switches skinning on.
    void ApplyBuiltInSkin(int n);
    // The start-up rule: a first run uses built-in skin 4 and stores it;
    // otherwise a stored skin file wins over the stored built-in number.
    // A skin file that cannot be used does not stop the start: the engine's
    // designed skin is shown and the error text is returned for the caller to
    // show (empty when all went well).
    QString ApplyStartupSkin(corvane::sys::ISettingsAccess& settings, bool firstRun);

    QString CurrentSkinFile() const { return m_currentSkinFile; }
    int CurrentBuiltInSkin() const { return m_currentBuiltInSkin; }

    TSkinData& SkinData() { return m_skinData; }
    const TSkinData& SkinData() const { return m_skinData; }

Q_SIGNALS:
    void SkinChanged();

private:
    QString m_programDir;
    TSkinData m_skinData;
    QString m_currentSkinFile;
    int m_currentBuiltInSkin = 0;
};
