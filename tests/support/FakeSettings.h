#pragma once

#include "platform/Settings.h"

#include <QString>
#include <utility>
#include <vector>

// An in-memory settings store for tests, installed for the life of the object.
// Keys are found regardless of case like the real store; every write is logged
// in order, so a test can tell what was saved and what was not.
class FakeSettings : public SettingsStore {
public:
    FakeSettings() { setSettingsStore(this); }
    ~FakeSettings() override { setSettingsStore(nullptr); }
    FakeSettings(const FakeSettings&) = delete;
    FakeSettings& operator=(const FakeSettings&) = delete;

    std::optional<QString> value(const QString& key) override
    {
        for (const auto& [k, v] : values)
            if (k.compare(key, Qt::CaseInsensitive) == 0)
                return v;
        return std::nullopt;
    }

    void setValue(const QString& key, const QString& text) override
    {
        writes.emplace_back(key, text);
        for (auto& [k, v] : values) {
            if (k.compare(key, Qt::CaseInsensitive) == 0) {
                v = text;
                return;
            }
        }
        values.emplace_back(key, text);
    }

    std::vector<std::pair<QString, QString>> values;
    std::vector<std::pair<QString, QString>> writes;
};
