/*
 * Supplies and applies the client's skins, which are Qt style sheets. TSkinManager records the
 * current choice, a built-in number or a file name from the Skins folder, and drives TSkinData.
 * TSkinData holds one sheet and an active flag, and puts that sheet on every top-level window,
 * including windows shown later, which it catches through an application-wide event filter.
 * Built-in sheets come from resources; a skin file goes through ReadSkinFile, which checks its
 * size, its UTF-8 and the sheet's outline, and throws ESkinError before anything changes.
 * ApplyStartupSkin picks the skin from the settings at start-up.
 */
#include "client/personal/SkinEngine.h"

#include "platform/system/SettingsAccess.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QVariant>
#include <QWidget>

using namespace Qt::StringLiterals;

// The resources of a static library must be registered by hand.
static void initSkinResources()
{
    Q_INIT_RESOURCE(skins);
}

namespace {

// The property that carries a window's tag.
constexpr const char* kTagProperty = "tag";
// Marks the windows that hold the skin's sheet, so that switching skinning
// off clears only what the engine set. The skins also select on it to give a
// window of any class their window background.
constexpr const char* kSkinnedProperty = "corvaneSkinWindow";
// Skin files above 1 MB are refused.
constexpr qint64 kMaxSkinFileSize = 1024 * 1024;

// Parallel to kBuiltInFiles and indexed by store index 0 to Count - 1; Name takes that index plus
// 1.
const char* const kBuiltInNames[TSkinStore::Count] = {
    QT_TRANSLATE_NOOP("TSkinStore", "Blue Fold"),
    QT_TRANSLATE_NOOP("TSkinStore", "iTunes"),
    QT_TRANSLATE_NOOP("TSkinStore", "MacOS"),
    QT_TRANSLATE_NOOP("TSkinStore", "XP Blue Steel Square"),
    QT_TRANSLATE_NOOP("TSkinStore", "X-Box"),
};
const char* const kBuiltInFiles[TSkinStore::Count] = {
    ":/skins/BlueFold.qss",
    ":/skins/iTunes.qss",
    ":/skins/MacOS.qss",
    ":/skins/XPBlueSteelSquare.qss",
    ":/skins/XBox.qss",
};

QString readResource(const char* path)
{
    // Registered before every read; a resource that cannot be opened gives an empty sheet, not an
    // error.
    initSkinResources();
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QString skinError(const QString& path, const char* reason)
{
    // The reason is marked with QT_TRANSLATE_NOOP where it is chosen and translated only here.
    return QCoreApplication::translate("TSkinData", "The skin file %1 cannot be used: %2")
        .arg(QDir::toNativeSeparators(path), QCoreApplication::translate("TSkinData", reason));
}

// Checks the outline of a style sheet: comments and strings end, braces pair.
const char* sheetStructureError(QStringView sheet)
{
    // A single pass: braces inside comments and quoted text are skipped and not counted. Example:
    // "a{b}}" takes depth 1, then 0, then -1 and fails at the second "}". nullptr means the
    // outline holds.
    int depth = 0;
    const qsizetype n = sheet.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sheet.at(i);
        if (c == u'/' && i + 1 < n && sheet.at(i + 1) == u'*') {
            const qsizetype end = sheet.indexOf(u"*/", i + 2);
            if (end < 0)
                return QT_TRANSLATE_NOOP("TSkinData", "a comment is not closed.");
            i = end + 1;
        } else if (c == u'"' || c == u'\'') {
            qsizetype j = i + 1;
            // A backslash skips the character after it, and a line end before the closing quote
            // counts as unclosed.
            while (j < n && sheet.at(j) != c && sheet.at(j) != u'\n') {
                if (sheet.at(j) == u'\\')
                    ++j;
                ++j;
            }
            if (j >= n || sheet.at(j) != c)
                return QT_TRANSLATE_NOOP("TSkinData", "a quoted text is not closed.");
            i = j;
        } else if (c == u'{') {
            ++depth;
        } else if (c == u'}') {
            if (--depth < 0)
                return QT_TRANSLATE_NOOP("TSkinData", "a brace is closed that was never opened.");
        } else if (c.unicode() == 0) {
            return QT_TRANSLATE_NOOP("TSkinData", "it is not a text file.");
        }
    }
    if (depth != 0)
        return QT_TRANSLATE_NOOP("TSkinData", "a brace is not closed.");
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------------------

bool TSkinData::IsUnskinned(const QWidget* window)
{
    bool ok = false;
    // Without a tag property toInt fails and the window is skinned.
    const int tag = window->property(kTagProperty).toInt(&ok);
    return ok && tag == UnskinnedTag;
}

TSkinData::TSkinData(QObject* parent)
    : QObject(parent)
    , m_sheet(TSkinStore::DefaultStyleSheet())
{
    // Without an application object no filter is installed, so windows shown later are not caught.
    if (qApp)
        qApp->installEventFilter(this);
}

TSkinData::~TSkinData()
{
    if (qApp)
        qApp->removeEventFilter(this);
    // Switching off removes the sheet from every window the engine marked, before the engine goes.
    SetActive(false);
}

void TSkinData::LoadFromFile(const QString& path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return;
    // ReadSkinFile may throw ESkinError, which passes to the caller; an empty path or one that is
    // not a file changes nothing.
    LoadStyleSheet(ReadSkinFile(path));
}

void TSkinData::LoadFromStore(int index)
{
    if (index < 0 || index >= TSkinStore::Count)
        return;
    LoadStyleSheet(TSkinStore::StyleSheet(index));
}

void TSkinData::SetActive(bool active)
{
    // The same state again does no refresh.
    if (m_active == active)
        return;
    m_active = active;
    Refresh();
}

void TSkinData::LoadStyleSheet(const QString& sheet)
{
    // Resetting the same sheet does nothing; a new one reaches the windows only while skinning is
    // on.
    if (sheet == m_sheet)
        return;
    m_sheet = sheet;
    if (m_active)
        Refresh();
}

void TSkinData::Refresh()
{
    // Only a widget application has windows to skin.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows)
        applyTo(window);
}

void TSkinData::applyTo(QWidget* window) const
{
    // Only windows without a parent window take the sheet; the others
    // inherit it. Menus, tool tips and other popups follow their owners.
    if (window->parentWidget() || IsUnskinned(window) || window->windowType() == Qt::Popup
        || window->windowType() == Qt::ToolTip || window->windowType() == Qt::Desktop)
        return;
    const bool skinned = window->property(kSkinnedProperty).toBool();
    if (m_active) {
        // Rewritten only when the mark or the sheet differs, so a refresh does not restyle windows
        // that already match.
        if (!skinned || window->styleSheet() != m_sheet) {
            // The mark first: the sheet selects on it when it is applied.
            window->setProperty(kSkinnedProperty, true);
            window->setStyleSheet(m_sheet);
        }
    } else if (skinned) {
        window->setProperty(kSkinnedProperty, QVariant());
        window->setStyleSheet(QString());
    }
}

bool TSkinData::eventFilter(QObject* watched, QEvent* event)
{
    // A window created after the skin was applied gets it before it shows.
    if (m_active && event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow())
            applyTo(widget);
    }
    return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------

QString TSkinStore::Name(int number)
{
    // Numbers are 1-based: Name(1) is the first table entry; 0 and any number out of range give "<
    // None >".
    if (number >= 1 && number <= Count)
        return QCoreApplication::translate("TSkinStore", kBuiltInNames[number - 1]);
    return QCoreApplication::translate("TSkinStore", "< None >");
}

QString TSkinStore::StyleSheet(int index)
{
    if (index < 0 || index >= Count)
        return {};
    return readResource(kBuiltInFiles[index]);
}

QString TSkinStore::DefaultStyleSheet()
{
    return readResource(":/skins/Default.qss");
}

QString ReadSkinFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ESkinError(QCoreApplication::translate("TSkinData", "The skin file %1 cannot be read: %2")
                             .arg(QDir::toNativeSeparators(path), file.errorString()));
    // Checked by size first; the read then takes at most one byte past the limit, so a file that
    // grows or reports no size is still caught.
    if (file.size() > kMaxSkinFileSize)
        throw ESkinError(skinError(path, QT_TRANSLATE_NOOP("TSkinData", "it is larger than 1 MB.")));
    const QByteArray bytes = file.read(kMaxSkinFileSize + 1);
    if (bytes.size() > kMaxSkinFileSize)
        throw ESkinError(skinError(path, QT_TRANSLATE_NOOP("TSkinData", "it is larger than 1 MB.")));
    // A stateless decoder treats bytes that are not valid UTF-8 as an error, which hasError
    // reports.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString sheet = decoder.decode(bytes);
    if (decoder.hasError())
        throw ESkinError(skinError(path, QT_TRANSLATE_NOOP("TSkinData", "it is not UTF-8 text.")));
    if (const char* reason = sheetStructureError(sheet))
        throw ESkinError(skinError(path, reason));
    return sheet;
}

QStringList FindSkinFiles(const QString& skinsFolder)
{
    QDir dir(skinsFolder);
    if (!dir.exists())
        return {};
    // Names only, not paths, of files ending in ".skn", sorted without regard to case.
    return dir.entryList({ u"*.skn"_s }, QDir::Files, QDir::Name | QDir::IgnoreCase);
}

// ---------------------------------------------------------------------------

QString TSkinManager::NoSkinFile()
{
    return QCoreApplication::translate("TSkinStore", "< None >");
}

TSkinManager::TSkinManager(const QString& programDir, QObject* parent)
    : QObject(parent)
    , m_programDir(programDir)
    , m_currentSkinFile(NoSkinFile())
{ }

QString TSkinManager::SkinsFolder() const
{
    return QDir(m_programDir).filePath(u"Skins"_s);
}

void TSkinManager::ApplySkinFile(const QString& name)
{
    // An empty name or the none text falls through to the built-in branch below.
    if (!name.isEmpty() && name != NoSkinFile()) {
        // The name comes from the settings file: only a plain file name in
        // the Skins folder is accepted, never a path that leads elsewhere.
        if (name.contains(u'/') || name.contains(u'\\') || name == u"."_s || name == u".."_s)
            throw ESkinError(tr("The skin file name %1 is not a file name in the Skins folder.").arg(name));
        const QString path = QDir(SkinsFolder()).filePath(name);
        // Read and check first, so that a file that cannot be used changes nothing.
        const bool exists = QFileInfo(path).isFile();
        // ReadSkinFile throws before any state changes. A file that is not there loads no sheet:
        // the sheet already held stays, and skinning is switched on with it.
        const QString sheet = exists ? ReadSkinFile(path) : QString();
        m_currentSkinFile = name;
        m_currentBuiltInSkin = 0;
        if (exists)
            m_skinData.LoadStyleSheet(sheet);
        m_skinData.SetActive(true);
        Q_EMIT SkinChanged();
        return;
    }
    m_currentSkinFile = name;
    // Restores the built-in number held now, which also resets the file to none.
    ApplyBuiltInSkin(m_currentBuiltInSkin);
}

void TSkinManager::ApplyBuiltInSkin(int n)
{
    m_currentSkinFile = NoSkinFile();
    m_currentBuiltInSkin = n;
    // 0 or less switches skinning off; n loads store index n - 1. A number above Count loads
    // nothing and switches skinning on with the sheet already held.
    if (n <= 0) {
        m_skinData.SetActive(false);
    } else {
        m_skinData.LoadFromStore(n - 1);
        m_skinData.SetActive(true);
    }
    Q_EMIT SkinChanged();
}

QString TSkinManager::ApplyStartupSkin(corvane::sys::ISettingsAccess& settings, bool firstRun)
{
    const QString options = u"Options"_s;
    if (firstRun) {
        // First run: built-in number 4, store index 3, which is also written so later starts find
        // it.
        ApplyBuiltInSkin(4);
        settings.WriteIntSetting(options, u"Skin"_s, 4);
        return {};
    }
    try {
        // An empty or none SkinFile goes through ApplyBuiltInSkin with the number held at that
        // moment; the stored Skin number is applied below.
        ApplySkinFile(settings.ReadSetting(options, u"SkinFile"_s));
    } catch (const ESkinError& e) {
        // As with a skin file that is not there: the engine keeps the skin
        // data it holds (its designed skin at start-up) and skinning is on.
        m_currentSkinFile = settings.ReadSetting(options, u"SkinFile"_s);
        m_currentBuiltInSkin = 0;
        m_skinData.SetActive(true);
        Q_EMIT SkinChanged();
        // The message goes back to the caller; the skin stays as it would for a missing file.
        return e.message();
    }
    if (m_currentSkinFile == NoSkinFile()) {
        // No skin file: skinning is switched off, and the stored built-in number then decides,
        // switching it on again when above 0.
        m_skinData.SetActive(false);
        ApplyBuiltInSkin(settings.ReadIntSetting(options, u"Skin"_s));
    }
    return {};
}
