#pragma once
// The house list as the operator sees it: the texts of the window's combo box.
#include <QStringList>

class QComboBox;

namespace testsupport {

// Every item's text, in the order shown.
QStringList houseTexts(const QComboBox& combo);

} // namespace testsupport
