/*
 * Shows the stack's commands, one line each, with captions that carry a small markup of b, i and u
 * tags and "c:" colour tags. ParseCaption turns a caption into styled runs; the delegate paints
 * those runs, and CaptionWidth and MeasureLine measure them so that scrollWidth_ tracks the widest
 * line and sets the horizontal scroll range. The controller fills the list through the List*
 * methods, and each of them raises selecting_ around its model change so that the
 * currentRowChanged it causes never reaches ListCommClick. Other row changes, such as clicks, go
 * through ListCommClick, which asks the controller to make the row current. A right click opens a
 * pop-up whose Delete entry keeps its line in deleteLine_ until DeleteCommand runs.
 */
#include "app/CommandList.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>

#include "app/FormPrompts.h"
#include "app/StackDialogs.h"

namespace tarvel {

namespace {

// Each line keeps its raw caption bytes under this role, markup included, while the item's text
// holds only the plain text; painting and measuring both read this role.
constexpr int kCaptionRole = Qt::UserRole;      // the caption's bytes, markup included
constexpr int kCommandRole = Qt::UserRole + 1;  // the command the line carries
// Shared by painting and measuring, so the width measured for a line starts where its text is
// drawn.
constexpr int kTextMargin = 2;

// Only the three flags come from the run; a run's colour is applied as the pen, not through the
// font.
QFont RunFont(const QFont& base, const TCaptionRun& run) {
  QFont f(base);
  f.setBold(run.Bold);
  f.setItalic(run.Italic);
  f.setUnderline(run.Underline);
  return f;
}

// A colour tag's name: Qt's colour names, with or without the "cl" prefix.
QColor NamedColour(std::string_view name) {
  QString n = FromLatin1(name).trimmed();
  // "clRed" becomes "Red"; a bare "cl" stays as it is because the size check needs at least one
  // letter after the prefix.
  if (n.startsWith(QLatin1String("cl"), Qt::CaseInsensitive) && n.size() > 2) n = n.mid(2);
  // A name Qt does not know gives an invalid QColor, which ParseCaption treats as "leave the
  // colour unchanged".
  return QColor::isValidColorName(n) ? QColor::fromString(n) : QColor();
}

std::string CaptionOf(const QListWidgetItem* item) {
  // An index past the end, where item() returns null, gives an empty caption, which measures as
  // just the margin and the trailing "x".
  return item ? item->data(kCaptionRole).toByteArray().toStdString() : std::string();
}

// Draws a line's caption runs over the full width of the row, with the selection shown in the
// active colours also while the list has no focus.
class TCaptionDelegate : public QStyledItemDelegate {
 public:
  explicit TCaptionDelegate(TCommandList* list) : QStyledItemDelegate(list), list_(list) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    painter->save();
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& palette = option.palette;
    // The row is widened to at least the viewport's width so that a selected line's highlight
    // covers the whole visible row even when the item's own rectangle is narrower.
    const QRect row(option.rect.left(), option.rect.top(),
                    std::max(option.rect.width(), list_->viewport()->width()),
                    option.rect.height());
    if (selected) painter->fillRect(row, palette.brush(QPalette::Active, QPalette::Highlight));
    // The Active group is used whatever the focus, which keeps the selected and plain colours the
    // same in an unfocused list.
    const QColor text =
        palette.color(QPalette::Active, selected ? QPalette::HighlightedText : QPalette::Text);
    int x = row.left() + kTextMargin;
    const std::string caption = index.data(kCaptionRole).toByteArray().toStdString();
    for (const TCaptionRun& run : ParseCaption(caption)) {
      const QFont font = RunFont(option.font, run);
      painter->setFont(font);
      painter->setPen(run.Colour.isValid() ? run.Colour : text);
      // Runs are laid side by side: each one starts where the previous one's advance ended, the
      // same sum that CaptionWidth returns.
      const int width = QFontMetrics(font).horizontalAdvance(run.Text);
      painter->drawText(QRect(x, row.top(), width + 1, row.height()),
                        Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, run.Text);
      x += width;
    }
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    // Every line reports the same size, the list-wide scroll width by the line height, so the
    // widest caption alone sets the horizontal scroll range.
    return {list_->ScrollWidth(), list_->LineHeight()};
  }

 private:
  TCommandList* list_;
};

}  // namespace

// Walks the caption byte by byte. A '<' that has a later '>' and names a known tag closes the
// pending run and changes the style; an unknown tag, or a '<' without any '>', stays in the text.
// Example: "a<b>b</b><x>" gives a plain "a", a bold "b" and a plain "<x>".
std::vector<TCaptionRun> ParseCaption(std::string_view caption) {
  std::vector<TCaptionRun> runs;
  TCaptionRun style;
  std::string pending;
  auto flush = [&] {
    // Tags that follow each other, or a tag at the very start, leave nothing pending, so no empty
    // runs are produced.
    if (pending.empty()) return;
    TCaptionRun run = style;
    run.Text = FromLatin1(pending);
    runs.push_back(std::move(run));
    pending.clear();
  };
  for (std::size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '<') {
      // The search starts at the '<' itself, so in "<x<b>" the tag read is "x<b". That is unknown,
      // so the first '<' becomes text and the scan goes on from the next byte.
      const std::size_t close = caption.find('>', i);
      if (close != std::string_view::npos) {
        const std::string_view tag = caption.substr(i + 1, close - i - 1);
        TCaptionRun next = style;
        bool known = true;
        if (tag == "b" || tag == "B")
          next.Bold = true;
        else if (tag == "/b" || tag == "/B")
          next.Bold = false;
        else if (tag == "i" || tag == "I")
          next.Italic = true;
        else if (tag == "/i" || tag == "/I")
          next.Italic = false;
        else if (tag == "u" || tag == "U")
          next.Underline = true;
        else if (tag == "/u" || tag == "/U")
          next.Underline = false;
        else if (tag.size() > 2 && (tag[0] == 'c' || tag[0] == 'C') && tag[1] == ':') {
          // Black is the list's own text colour, so it stays readable on a selected line; a
          // colour without a name Qt knows leaves the colour as it was.
          const QColor c = NamedColour(tag.substr(2));
          // Black is stored as an invalid colour, which the delegate paints in the palette's text
          // or highlighted-text colour.
          if (c.isValid()) next.Colour = c == QColor(Qt::black) ? QColor() : c;
        } else {
          known = false;
        }
        if (known) {
          flush();
          style = next;
          // Jumping to the '>' lets the loop's increment step past the whole tag.
          i = close;
          continue;
        }
      }
    }
    pending += caption[i];
  }
  // The last run is closed here; an empty caption, or one made only of tags, gives no runs.
  flush();
  return runs;
}

// Adds each run's advance in its own font, which matches how far the delegate moves x while
// painting.
int CaptionWidth(const std::vector<TCaptionRun>& runs, const QFont& font) {
  int width = 0;
  for (const TCaptionRun& run : runs)
    width += QFontMetrics(RunFont(font, run)).horizontalAdvance(run.Text);
  return width;
}

// Concatenates the runs' text, so tags the parser knows disappear and unknown tags stay as literal
// text.
QString PlainText(std::string_view caption) {
  QString text;
  for (const TCaptionRun& run : ParseCaption(caption)) text += run.Text;
  return text;
}

TCommandList::TCommandList(TStackController& controller, QWidget* parent)
    : QListWidget(parent), controller_(controller) {
  setItemDelegate(new TCaptionDelegate(this));
  // Together with the delegate's sizeHint, which does not depend on the line, this lets the view
  // ask for the size once instead of for every line.
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The inactive highlight colours are copied from the active ones so that the selection looks the
  // same when the list has lost the focus.
  QPalette p = palette();
  p.setColor(QPalette::Inactive, QPalette::Highlight,
             p.color(QPalette::Active, QPalette::Highlight));
  p.setColor(QPalette::Inactive, QPalette::HighlightedText,
             p.color(QPalette::Active, QPalette::HighlightedText));
  setPalette(p);
  connect(this, &QListWidget::currentRowChanged, this, [this](int row) { ListCommClick(row); });
}

int TCommandList::LineHeight() const {
  // The line height is the height of a "W" in the list's font, not the font's full line spacing.
  return QFontMetrics(font()).boundingRect(QStringLiteral("W")).height();
}

int TCommandList::MeasureLine(std::string_view text) const {
  std::vector<TCaptionRun> runs = ParseCaption(text);
  // A plain "x" is measured after the caption, and the result is the margin plus all runs.
  // Example: "<b>Move</b>" gives 2 + the bold "Move" + the plain "x".
  runs.emplace_back(QStringLiteral("x"));
  return kTextMargin + CaptionWidth(runs, font());
}

void TCommandList::RecomputeScrollWidth() {
  // Scans every line, so this is linear in the line count; insertions avoid it by only widening.
  scrollWidth_ = 0;
  for (int i = 0; i < count(); ++i)
    scrollWidth_ = std::max(scrollWidth_, MeasureLine(CaptionOf(item(i))));
}

void TCommandList::ApplyScrollWidth() {
  // The delegate's sizeHint reads scrollWidth_, so a relayout is enough to apply a new width. An
  // empty list has its scroll position reset to 0.
  scheduleDelayedItemsLayout();
  if (count() == 0) horizontalScrollBar()->setValue(0);
}

// ---------------------------------------------------------------------------------------------
// The lines

void TCommandList::ListClear() {
  // The old value is restored rather than cleared, so a call made while another List* method
  // already holds selecting_ does not end that method's guard early.
  const bool was = selecting_;
  selecting_ = true;
  clear();
  selecting_ = was;
  // The removed lines took the popup's line with them, so the line remembered for Delete is
  // forgotten as well.
  scrollWidth_ = 0;
  deleteLine_ = -1;
  ApplyScrollWidth();
}

void TCommandList::ListInsert(int index, std::string_view text) {
  auto* line = new QListWidgetItem();
  line->setData(kCaptionRole, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
  line->setText(PlainText(text));
  const TStackMng* stack = controller_.Stack();
  // The command pointer is taken from the stack at the same index; without a stack the line
  // carries null.
  TStackCommand* command = stack ? stack->Command(index) : nullptr;
  // The pointer is kept as an integer in the variant, and LineCommand casts it back.
  line->setData(kCommandRole, QVariant::fromValue(reinterpret_cast<quintptr>(command)));
  const bool was = selecting_;
  selecting_ = true;
  // The position is clamped, so a negative index inserts at the top and one past the end appends.
  insertItem(std::clamp(index, 0, count()), line);
  selecting_ = was;
  // An insertion can only widen the list, so comparing with the new line is enough.
  scrollWidth_ = std::max(scrollWidth_, MeasureLine(text));
  ApplyScrollWidth();
}

void TCommandList::ListRemove(int index) {
  if (index < 0 || index >= count()) return;
  // Only a line at least as wide as the current maximum can have set it; a tie still forces a
  // rescan after the removal. Narrower lines leave the maximum unchanged.
  const bool widest = MeasureLine(CaptionOf(item(index))) >= scrollWidth_;
  const bool was = selecting_;
  selecting_ = true;
  delete takeItem(index);
  selecting_ = was;
  if (widest) RecomputeScrollWidth();
  ApplyScrollWidth();
}

void TCommandList::ListSetText(int index, std::string_view text) {
  QListWidgetItem* line = item(index);
  // An index out of range changes nothing.
  if (!line) return;
  line->setData(kCaptionRole, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
  line->setText(PlainText(text));
  // A re-captioned line may have become the widest or stopped being it.
  RecomputeScrollWidth();
  ApplyScrollWidth();
}

void TCommandList::ListSelect(int index) {
  const bool was = selecting_;
  selecting_ = true;
  // An index out of range clears the current row instead of keeping the old one.
  setCurrentRow(index >= 0 && index < count() ? index : -1);
  selecting_ = was;
  if (QListWidgetItem* line = item(index)) scrollToItem(line);
}

void TCommandList::FillCommandList() {
  // The list is rebuilt from nothing; without a stack it stays empty.
  ListClear();
  const TStackMng* stack = controller_.Stack();
  if (!stack) return;
  for (std::int32_t i = 0; i < stack->Count(); ++i) ListInsert(i, stack->Command(i)->Caption);
}

std::string TCommandList::LineText(int index) const { return CaptionOf(item(index)); }

TStackCommand* TCommandList::LineCommand(int index) const {
  const QListWidgetItem* line = item(index);
  // Gives the command stored when the line was inserted, or null for a line out of range.
  return line ? reinterpret_cast<TStackCommand*>(line->data(kCommandRole).value<quintptr>())
              : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Clicks and the pop-up

void TCommandList::ListCommClick(int row) {
  // Changes made by the List* methods are ignored. So is row -1, which clear() reports, and any
  // row change while the controller is busy.
  if (selecting_ || row < 0 || controller_.Busy()) return;
  // When MakeCurrent throws, ReportErrors shows the error and returns false, so LineMadeCurrent is
  // not emitted.
  if (!ReportErrors(controller_.Window(), [&] { controller_.MakeCurrent(row); })) return;
  emit LineMadeCurrent(row);
}

void TCommandList::mousePressEvent(QMouseEvent* event) {
  // A right click opens the pop-up without moving the selection.
  if (event->button() == Qt::RightButton) {
    // The press is accepted without reaching QListWidget, so the current row, and with it the
    // current command, does not change; the context menu event still follows.
    event->accept();
    return;
  }
  QListWidget::mousePressEvent(event);
}

std::unique_ptr<QMenu> TCommandList::PopupMenuAt(const QPoint& pos) {
  // A click below the last line gives row -1, so the test also covers empty space.
  const int line = indexAt(pos).row();
  // The initial command on line 0 can never be deleted.
  if (line < 1) return nullptr;
  // The line is kept in a member because the menu's action runs after this method has returned.
  deleteLine_ = line;
  auto menu = std::make_unique<QMenu>(this);
  connect(menu->addAction(QStringLiteral("Delete command")), &QAction::triggered, this,
          [this] { DeleteCommand(); });
  return menu;
}

void TCommandList::contextMenuEvent(QContextMenuEvent* event) {
  // exec blocks until the menu closes, and the menu is destroyed when the pointer leaves this
  // scope.
  if (std::unique_ptr<QMenu> menu = PopupMenuAt(event->pos())) menu->exec(event->globalPos());
}

void TCommandList::DeleteCommand() {
  const TStackMng* stack = controller_.Stack();
  if (!stack || deleteLine_ < 1) return;
  const std::int32_t before = stack->Count();
  ReportErrors(controller_.Window(), [&] { controller_.DeleteCommand(deleteLine_); });
  // The remembered line is dropped only when the stack really shrank; if the deletion failed or
  // was refused, it stays.
  if (controller_.Stack() && controller_.Stack()->Count() < before) deleteLine_ = -1;
}

}  // namespace tarvel
