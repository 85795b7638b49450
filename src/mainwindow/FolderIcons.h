#pragma once

#include <QAbstractFileIconProvider>
#include <QIcon>

#include <array>
#include <functional>

// The icons of the folder tree of the open dialogs and the folder picker: one
// icon of each kind (a folder, a drive, a file...), asked once when the
// provider is made and handed to every entry.
//
// The file-system model asks its provider for the icon of every entry it
// learns of or sees change, and Qt's own provider looks each one up in the
// icon theme (its type, then the theme's folders): with a theme installed, a
// dialog left open over folders that change elsewhere kept a core busy. The
// tree shows folders only, all with the same icon, so nothing is lost.
//
// Made on the window's thread; afterwards it only hands out copies of icons
// it holds, so the model may ask it from its gathering thread.
class FolderIcons : public QAbstractFileIconProvider {
public:
    // Where the icon of each kind comes from: the style's standard icons in
    // the program, a counting stand-in in the tests.
    using Source = std::function<QIcon(IconType)>;

    explicit FolderIcons(const Source& source = styleIcon);

    QIcon icon(IconType type) const override;
    // The drive icon for the root of a volume, the folder icon for any other
    // folder, the file icon for anything else.
    QIcon icon(const QFileInfo& info) const override;

    // The style's icon of a kind.
    static QIcon styleIcon(IconType type);

private:
    static constexpr std::size_t Kinds = std::size_t(IconType::File) + 1;
    std::array<QIcon, Kinds> icons_;
};
