#include "app/ColumnWidths.h"

#include <QFontMetrics>
#include <QListWidget>
#include <QStyle>
#include <QTreeWidget>
#include <algorithm>

#include "app/CommandList.h"
#include "app/StackDialogs.h"

namespace tarvel {

namespace {

// The frame on both sides, a vertical scroll bar and a little air.
int Surround(const QAbstractScrollArea& view) {
  const int scrollBar = view.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &view);
  return 2 * view.frameWidth() + scrollBar + 8;
}

}  // namespace

int FittedColumnWidth(int needed, int laidOut, int windowWidth) {
  return std::max(laidOut, std::min(needed, windowWidth / 3));
}

int TreeWidthFor(const QTreeWidget& tree, const std::vector<std::string>& names, int depth) {
  const QFontMetrics metrics(tree.font());
  int text = 0;
  for (const std::string& name : names)
    text = std::max(text, metrics.horizontalAdvance(FromLatin1(name)));
  const QStyle& style = *tree.style();
  const int check = style.pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &tree);
  const int gap = style.pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &tree) + 3;
  // A node: the expand buttons of its own level and of the levels above, the check box, the icon
  // and the text, each with a gap before it.
  return (depth + 1) * tree.indentation() + check + tree.iconSize().width() + text + 4 * gap +
         Surround(tree);
}

int ListWidthFor(const QListWidget& list, std::string_view caption) {
  // The list draws its lines with a margin of 2 on the left; the "x" is the line's end as the
  // scroll width measures it.
  return CaptionWidth(ParseCaption(std::string(caption) + "x"), list.font()) + 2 + Surround(list);
}

}  // namespace tarvel
