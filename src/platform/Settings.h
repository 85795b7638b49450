#pragma once

#include <QString>
#include <memory>
#include <optional>

class QSettings;

// The per-user settings store of the program: application "Fieldora", group
// "Config", every value a text. Keys are found regardless of case, as the
// store of the consoles' desktop program did.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    // The stored text, or nothing when the key is not stored.
    virtual std::optional<QString> value(const QString& key) = 0;
    // Stores the text and writes it out at once.
    virtual void setValue(const QString& key, const QString& text) = 0;
};

// The store kept with QSettings in an INI file under the user's configuration
// folder ($XDG_CONFIG_HOME/Fieldora/Fieldora.ini).
class QtSettingsStore : public SettingsStore {
public:
    QtSettingsStore();
    explicit QtSettingsStore(const QString& filePath);
    ~QtSettingsStore() override;

    std::optional<QString> value(const QString& key) override;
    void setValue(const QString& key, const QString& text) override;

    static QString defaultFilePath();
    QString filePath() const;

private:
    QString storedKey(const QString& key);
    std::unique_ptr<QSettings> settings_;
};

// The store in force: the one installed, else a QtSettingsStore at its default place.
SettingsStore& settingsStore();
// Installs a store (nullptr puts the default one back). The caller keeps ownership.
void setSettingsStore(SettingsStore* store);

// The text stored under key in "Config", or defaultValue when there is none.
QString getSetting(const QString& key, const QString& defaultValue = QString());
// Stores text under key in "Config" at once.
void saveSetting(const QString& key, const QString& value);
// Stores a Boolean as the words True or False.
void saveSettingBool(const QString& key, bool value);

// The words a Boolean is stored as: "True" or "False".
QString boolSettingText(bool value);
// A Boolean read from its text: the words True or False in any case, or a
// number (0 is False, any other True); nothing for any other text.
std::optional<bool> settingTextToBool(const QString& text);
