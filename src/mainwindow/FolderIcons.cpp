/*
 * Fetches one icon of each kind in the constructor and answers every later request from that
 * array, whether asked by kind or by file entry.
 */
#include "FolderIcons.h"

#include <QApplication>
#include <QFileInfo>
#include <QStyle>

FolderIcons::FolderIcons(const Source& source)
{
    for (std::size_t kind = 0; kind < Kinds; ++kind)
        icons_[kind] = source(IconType(kind));
}

QIcon FolderIcons::icon(IconType type) const
{
    const auto kind = std::size_t(type);
    // A kind past File has no element in the array; it gets the folder icon instead of an
    // out-of-range read.
    return kind < Kinds ? icons_[kind] : icons_[std::size_t(IconType::Folder)];
}

QIcon FolderIcons::icon(const QFileInfo& info) const
{
    // Tested first, since a root is a directory too and would otherwise get the folder icon.
    if (info.isRoot())
        return icon(IconType::Drive);
    return icon(info.isDir() ? IconType::Folder : IconType::File);
}

QIcon FolderIcons::styleIcon(IconType type)
{
    QStyle::StandardPixmap standard = QStyle::SP_DirIcon;
    switch (type) {
    case IconType::Computer: standard = QStyle::SP_ComputerIcon; break;
    case IconType::Desktop: standard = QStyle::SP_DesktopIcon; break;
    case IconType::Trashcan: standard = QStyle::SP_TrashIcon; break;
    case IconType::Network: standard = QStyle::SP_DriveNetIcon; break;
    case IconType::Drive: standard = QStyle::SP_DriveHDIcon; break;
    case IconType::Folder: standard = QStyle::SP_DirIcon; break;
    case IconType::File: standard = QStyle::SP_FileIcon; break;
    }
    return QApplication::style()->standardIcon(standard);
}
