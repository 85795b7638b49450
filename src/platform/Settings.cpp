/*
 * Keeps the program's settings as texts in an INI file and gives the rest of the program free
 * functions to reach them. getSetting() and saveSetting() go through settingsStore(), so an
 * installed store takes over both at once. Booleans are written as words but read more widely.
 */
#include "Settings.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace {

const QString kGroup = QStringLiteral("Config");

// Not owned: an installed store has to live until another one, or nullptr, replaces it.
SettingsStore* g_store = nullptr;

} // namespace

QtSettingsStore::QtSettingsStore() : QtSettingsStore(defaultFilePath()) {}

QtSettingsStore::QtSettingsStore(const QString& filePath)
    : settings_(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{
}

QtSettingsStore::~QtSettingsStore() = default;

QString QtSettingsStore::defaultFilePath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(folder).filePath(QStringLiteral("Fieldora/Fieldora.ini"));
}

QString QtSettingsStore::filePath() const
{
    return settings_->fileName();
}

// An exact match wins, then the first key that differs only in case; with neither, key itself
// comes back, so setValue() creates it. The method opens and closes the group itself, so callers
// call it before their own beginGroup(), or it would search a group nested in Config.
QString QtSettingsStore::storedKey(const QString& key)
{
    settings_->beginGroup(kGroup);
    QString found = key;
    if (!settings_->contains(key)) {
        const QStringList keys = settings_->childKeys();
        for (const QString& k : keys) {
            if (k.compare(key, Qt::CaseInsensitive) == 0) {
                found = k;
                break;
            }
        }
    }
    settings_->endGroup();
    return found;
}

std::optional<QString> QtSettingsStore::value(const QString& key)
{
    QString stored = storedKey(key);
    settings_->beginGroup(kGroup);
    QVariant v = settings_->value(stored);
    settings_->endGroup();
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

void QtSettingsStore::setValue(const QString& key, const QString& text)
{
    QString stored = storedKey(key);
    settings_->beginGroup(kGroup);
    settings_->setValue(stored, text);
    settings_->endGroup();
    settings_->sync();
}

SettingsStore& settingsStore()
{
    if (g_store)
        return *g_store;
    // Built on the first call made with no store installed; a store installed before that keeps
    // the default one from being constructed.
    static QtSettingsStore defaultStore;
    return defaultStore;
}

void setSettingsStore(SettingsStore* store)
{
    g_store = store;
}

QString getSetting(const QString& key, const QString& defaultValue)
{
    std::optional<QString> v = settingsStore().value(key);
    return v ? *v : defaultValue;
}

void saveSetting(const QString& key, const QString& value)
{
    settingsStore().setValue(key, value);
}

void saveSettingBool(const QString& key, bool value)
{
    saveSetting(key, boolSettingText(value));
}

QString boolSettingText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

std::optional<bool> settingTextToBool(const QString& text)
{
    QString t = text.trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    // For example "-1" gives true, "0.0" false and "yes" nothing.
    bool ok = false;
    double number = t.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return number != 0;
}
