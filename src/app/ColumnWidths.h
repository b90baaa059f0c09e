// The widths the scene tree and the centre panel start with while no widths are stored (the
// first start): wide enough that the longest mesh and group names and the initial stack caption
// show whole, within bounds.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class QListWidget;
class QTreeWidget;

namespace tarvel {

// `needed`, but not less than `laidOut` and not more than a third of `windowWidth`; the
// laid-out width wins over the third in a window that narrow.
int FittedColumnWidth(int needed, int laidOut, int windowWidth);
// The width the scene tree needs to show nodes of these names whole at this depth (0 for the
// meshes, 2 for their groups): indentation, check box, icon, text, frame and a vertical scroll
// bar.
int TreeWidthFor(const QTreeWidget& tree, const std::vector<std::string>& names, int depth = 0);
// The width the command list needs to show a line of this caption (with its markup) whole.
int ListWidthFor(const QListWidget& list, std::string_view caption);

}  // namespace tarvel
