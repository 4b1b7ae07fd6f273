/*
 * Reads the combo box item by item through its index; an empty box gives an empty list.
 */
#include "HouseList.h"

#include <QComboBox>

namespace testsupport {

QStringList houseTexts(const QComboBox& combo)
{
    QStringList texts;
    for (int i = 0; i < combo.count(); ++i)
        texts << combo.itemText(i);
    return texts;
}

} // namespace testsupport
