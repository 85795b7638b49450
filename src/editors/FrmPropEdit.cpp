#include "FrmPropEdit.h"

#include "mainwindow/FrmMap.h"
#include "model/files/FileProperties.h"
#include "platform/ModalForms.h"

#include <QLineEdit>
#include <QPushButton>

frmPropEdit::frmPropEdit() : SummaryRowsEditor(true)
{
    setObjectName(QStringLiteral("frmPropEdit"));
    // Its rows change as the user types, so the Change button has no use here.
    cmdChange->hide();
}

void frmPropEdit::loadProperties(FileProperties& props, QWidget* owner)
{
    clearForm();
    properties = &props;
    // The same title in every language.
    setWindowTitle(QStringLiteral("Editar Resumen"));
    setCaptions();
    for (int i = 0; i < props.count(); ++i)
        addRow({QString::fromStdString(props.property(i)), QString::fromStdString(props.value_(i)),
                QString::fromStdString(props.unit_(i))});
    makeFirstRowCurrent();
    DataList_Click();

    if (!owner && FrmMap::exists())
        owner = &FrmMap::instance();
    if (parentWidget() != owner)
        setParent(owner, windowFlags() | Qt::Dialog);
    modalForms().runModal(*this);
    properties = nullptr;
}

bool frmPropEdit::writeRows()
{
    if (!properties)
        return true;
    properties->clear();
    for (const Row& row : rows())
        properties->addProperty(row.name.toStdString(), row.value.toStdString(), row.unit.toStdString());
    return true;
}

void frmPropEdit::afterRemove()
{
    // No row is current, so emptying the boxes writes nothing.
    txtCampo1->clear();
    txtCampo2->clear();
    txtCampo3->clear();
}
