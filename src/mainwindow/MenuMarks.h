#pragma once

#include <QAction>

// The command of a checkable menu item inverts the item's mark. Clicked, the
// item has flipped its mark already before its command runs (clickedBy is the
// item itself); reached any other way (a toolbar button, another command) the
// command flips it here. clickedBy is the sender of the signal that runs the
// command, nullptr for a plain call.
inline void invertMark(QAction* item, const QObject* clickedBy)
{
    if (clickedBy != item)
        item->setChecked(!item->isChecked());
}
