/*
 * Paints each result cell by hand: the selection fill, then the display text elided to fit inside
 * a 3-pixel margin on each side, with no style drawing. ToolTipOf uses the same fit test as
 * painting, so a cell's tooltip carries its text exactly when the painted line was cut or the text
 * holds a line break. The model's tooltip role, the row's failure, is added below it.
 */
#include "app/gui/result_cell_delegate.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace zv::app {

namespace {

constexpr int kTextMargin = 3;  // pixels between the text and the cell's sides

QRect TextArea(const QStyleOptionViewItem& option) {
  return option.rect.adjusted(kTextMargin, 0, -kTextMargin, 0);
}

// What of `text` fits the cell, on one line; empty when nothing fits.
QString ShownText(const QStyleOptionViewItem& option, const QString& text) {
  const int width = TextArea(option).width();
  // A column no wider than 6 pixels leaves no text area, so nothing is drawn.
  if (width <= 0) return {};
  return option.fontMetrics.elidedText(text, Qt::ElideRight, width);
}

// A line break shows as a blank on the cell's one line, so such a text is
// never seen whole there.
bool ShownWhole(const QStyleOptionViewItem& option, const QString& text) {
  return !text.contains(QLatin1Char('\n')) && ShownText(option, text) == text;
}

}  // namespace

void ResultCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
  const bool selected = option.state.testFlag(QStyle::State_Selected);
  if (selected) painter->fillRect(option.rect, option.palette.highlight());
  const QString shown = ShownText(option, index.data().toString());
  // An empty or unfit text leaves only the fill.
  if (shown.isEmpty()) return;
  // Saving and restoring the painter keeps this pen from carrying over to later cells.
  painter->save();
  painter->setPen(selected ? option.palette.highlightedText().color()
                           : option.palette.text().color());
  painter->drawText(TextArea(option), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
  painter->restore();
}

bool ResultCellDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                   const QStyleOptionViewItem& option, const QModelIndex& index) {
  // Help events other than tooltips, such as What's This, go to the base class.
  if (event->type() != QEvent::ToolTip)
    return QStyledItemDelegate::helpEvent(event, view, option, index);
  const QString tip = ToolTipOf(option, index);
  if (tip.isEmpty()) {
    // Hiding stops a previous cell's tip from lingering over a cell that has none.
    QToolTip::hideText();
  } else {
    // Passing the cell rect keeps the tip up only while the pointer stays in that cell.
    QToolTip::showText(event->globalPos(), tip, view->viewport(), option.rect);
  }
  return true;
}

QString ResultCellDelegate::ToolTipOf(const QStyleOptionViewItem& option,
                                      const QModelIndex& index) {
  const QString text = index.data(Qt::DisplayRole).toString();
  const QString failure = index.data(Qt::ToolTipRole).toString();
  QStringList lines;
  // For example, a cut text "abc" on a failed row gives "abc", a line break, then the failure.
  if (!text.isEmpty() && !ShownWhole(option, text)) lines.append(text);
  if (!failure.isEmpty()) lines.append(failure);
  return lines.join(QLatin1Char('\n'));
}

}  // namespace zv::app
