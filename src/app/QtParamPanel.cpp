/*
 * Provides Qt widgets behind the parameter panel's control interfaces. Each TQtControl wraps one
 * widget placed by pixel bounds on a content widget inside a scroll area. The panel keeps the
 * controls in the order they were added and sizes the content to just cover them. User edits reach
 * the panel through Changed(), while every setter blocks signals so values set by code report
 * nothing. Text lines that grow or shrink shift the controls below them, and each viewport resize
 * makes every control refit.
 */
#include "app/QtParamPanel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <algorithm>
#include <limits>

namespace tarvel {

namespace {

// The size is passed explicitly, so the view needs no terminating null. Bytes are read as Latin-1.
QString Text(std::string_view text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

QRect ToQRect(const TRect& r) { return {r.Left, r.Top, r.Width, r.Height}; }

// A spin edit whose change event fires on every edit of its text, as the user types; an emptied
// field (or a lone "-") fires too and reports itself blank.
class TSpinEdit : public QDoubleSpinBox {
 public:
  explicit TSpinEdit(QWidget* parent) : QDoubleSpinBox(parent) {
    // "." is the decimal point under every locale, and no group separators.
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::OmitGroupSeparator);
    setLocale(c);
    // The spin box's default range would clamp typed values, so the range is widened to ±1e9.
    setRange(-1e9, 1e9);
    setAccelerated(true);
  }
  QLineEdit* Line() const { return lineEdit(); }
  // "" and "-" count as blank even though value() still holds the last valid number.
  bool Blank() const {
    const QString t = cleanText().trimmed();
    return t.isEmpty() || t == QLatin1String("-");
  }
};

// A label as wide as its text, whatever text it gets later ("Vertex: 17136" after "Vertex: 0").
class TQtLabel : public TQtControl, public ILabel {
 public:
  explicit TQtLabel(QLabel* label) : TQtControl(label), label_(label) {}
  void SetText(std::string_view text) override {
    label_->setText(Text(text));
    // Only the width follows the text's advance, and the height stays as first set.
    label_->resize(label_->fontMetrics().horizontalAdvance(label_->text()), label_->height());
  }

 private:
  QLabel* label_;
};

class TQtNumberEdit : public TQtControl, public INumberEdit {
 public:
  explicit TQtNumberEdit(TSpinEdit* edit) : TQtControl(edit), edit_(edit) {
    // valueChanged covers parsed numbers, but clearing the field leaves the value unchanged. The
    // line edit therefore reports only blank text, so deleting a lone "5" still fires Changed.
    QObject::connect(edit, &QDoubleSpinBox::valueChanged, [this](double) { Changed(); });
    QObject::connect(edit->Line(), &QLineEdit::textChanged, [this](const QString&) {
      if (edit_->Blank()) Changed();
    });
  }
  double Value() const override { return edit_->value(); }
  // Both the spin box and its line edit are blocked, because setValue also rewrites the text.
  void SetValue(double value) override {
    const QSignalBlocker block(edit_);
    const QSignalBlocker blockLine(edit_->Line());
    edit_->setValue(value);
  }
  bool IsBlank() const override { return edit_->Blank(); }
  void SetDecimals(int decimals) override {
    const QSignalBlocker block(edit_);
    const QSignalBlocker blockLine(edit_->Line());
    // Changing decimals can round the shown value, which would otherwise fire as a user change.
    edit_->setDecimals(decimals);
  }
  // A step change alters no value, so nothing is blocked.
  void SetStep(double step) override { edit_->setSingleStep(step); }
  void SetRange(double minimum, double maximum) override {
    const QSignalBlocker block(edit_);
    const QSignalBlocker blockLine(edit_->Line());
    // Narrowing the range can clamp the value, which is blocked like a direct set.
    edit_->setRange(minimum, maximum);
  }

 private:
  TSpinEdit* edit_;
};

class TQtCheckBox : public TQtControl, public ICheckBox {
 public:
  explicit TQtCheckBox(QCheckBox* box) : TQtControl(box), box_(box) {
    QObject::connect(box, &QCheckBox::toggled, [this](bool) { Changed(); });
  }
  bool Checked() const override { return box_->isChecked(); }
  void SetChecked(bool checked) override {
    const QSignalBlocker block(box_);
    box_->setChecked(checked);
  }

 private:
  QCheckBox* box_;
};

class TQtRadioButton : public TQtControl, public IRadioButton {
 public:
  TQtRadioButton(QRadioButton* button, QButtonGroup* group)
      : TQtControl(button), button_(button), group_(group) {
    QObject::connect(button, &QRadioButton::toggled, [this](bool) { Changed(); });
  }
  bool Checked() const override { return button_->isChecked(); }
  void SetChecked(bool checked) override {
    // The group keeps one button checked; the button losing its check reports nothing either.
    for (QAbstractButton* b : group_->buttons()) b->blockSignals(true);
    if (checked) {
      button_->setChecked(true);
    } else {
      // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted just
      // for this call.
      group_->setExclusive(false);
      button_->setChecked(false);
      group_->setExclusive(true);
    }
    for (QAbstractButton* b : group_->buttons()) b->blockSignals(false);
  }

 private:
  QRadioButton* button_;
  QButtonGroup* group_;
};

class TQtButton : public TQtControl, public IButton {
 public:
  explicit TQtButton(QPushButton* button) : TQtControl(button) {
    QObject::connect(button, &QPushButton::clicked, [this] { Changed(); });
  }
};

class TQtTextLine : public TQtControl, public ITextLine {
 public:
  explicit TQtTextLine(QLabel* label)
      : TQtControl(label), label_(label), width_(label->width()), height_(label->height()) {}
  // One line, at least as wide as it was given, while the text fits the width the panel shows;
  // otherwise the text wraps at that width (a word longer than it stays whole).
  void SetText(std::string_view text) override {
    label_->setText(Text(text));
    Fit();
  }
  void PanelResized() override { Fit(); }

 private:
  void Fit() {
    const QFontMetrics metrics = label_->fontMetrics();
    const QString text = label_->text();
    // Without a panel, the width the label was given stands in for the shown width.
    const int shown = Panel() ? Panel()->WidthShownFrom(label_->x()) : width_;
    const int natural = metrics.horizontalAdvance(text);
    int width = std::max(width_, natural);
    int height = height_;
    const bool wrap = natural > shown;
    label_->setWordWrap(wrap);
    label_->setAlignment(Qt::AlignLeft | (wrap ? Qt::AlignTop : Qt::AlignVCenter));
    if (wrap) {
      width = shown;
      for (const QString& word : text.split(' ', Qt::SkipEmptyParts))
        width = std::max(width, metrics.horizontalAdvance(word));
      height = std::max(height_, label_->heightForWidth(width));
    }
    // The +1 is needed because QRect's bottom is inclusive, so this is the first pixel row below
    // the label.
    const int oldBottom = label_->geometry().bottom() + 1;
    label_->resize(width, height);
    const int newBottom = label_->geometry().bottom() + 1;
    // A change in height moves the controls below by the difference, upward when the label
    // shrinks.
    if (Panel() && newBottom != oldBottom) Panel()->MoveControlsBelow(*this, oldBottom, newBottom);
  }

  QLabel* label_;
  int width_;
  int height_;
};

// A white plot with the curve's points joined by red lines.
class TCurveWidget : public QWidget {
 public:
  using QWidget::QWidget;
  std::vector<TPixelPoint> Points;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(QPen(Qt::red, 1));
    // Nothing is drawn over the white background with fewer than two points.
    for (std::size_t i = 1; i < Points.size(); ++i)
      p.drawLine(Points[i - 1].X, Points[i - 1].Y, Points[i].X, Points[i].Y);
  }
};

class TQtCurvePreview : public TQtControl, public ICurvePreview {
 public:
  explicit TQtCurvePreview(TCurveWidget* widget) : TQtControl(widget), widget_(widget) {}
  void SetPoints(const std::vector<TPixelPoint>& points) override {
    widget_->Points = points;
    widget_->update();
  }

 private:
  TCurveWidget* widget_;
};

}  // namespace

TQtControl::~TQtControl() {
  // The widget may be the sender of the signal being handled right now: it stops talking to
  // this control at once and goes away when control returns to the event loop.
  widget_->disconnect();
  widget_->hide();
  widget_->deleteLater();
}

TRect TQtControl::Bounds() const {
  const QRect g = widget_->geometry();
  return {g.x(), g.y(), g.width(), g.height()};
}

void TQtControl::SetBounds(const TRect& bounds) {
  widget_->setGeometry(ToQRect(bounds));
  // After a move or resize, the scroll content is refitted so scrollbars follow the new extent.
  if (panel_) panel_->FitContent();
}

void TQtControl::SetEnabled(bool enabled) { widget_->setEnabled(enabled); }

TQtParamPanel::TQtParamPanel(QWidget* parent) : QScrollArea(parent), content_(new QWidget) {
  setObjectName("ParamPanel");
  setWidget(content_);
  // The content is sized only by FitContent, not by the viewport.
  setWidgetResizable(false);
  content_->resize(0, 0);
}

TQtParamPanel::~TQtParamPanel() { Clear(); }

void TQtParamPanel::Clear() {
  // Last control first.
  while (!controls_.empty()) controls_.pop_back();
  for (auto& [group, buttons] : radioGroups_) buttons->deleteLater();
  radioGroups_.clear();
  content_->resize(0, 0);
}

int TQtParamPanel::TextWidth(std::string_view text) const {
  return content_->fontMetrics().horizontalAdvance(Text(text));
}

int TQtParamPanel::LabelHeight() const { return content_->fontMetrics().height(); }

int TQtParamPanel::EditHeight() const {
  // The height is measured once from a throwaway spin box and shared by every panel afterward.
  static int height = 0;
  if (height == 0) {
    TSpinEdit probe(nullptr);
    height = probe.sizeHint().height();
  }
  return height;
}

int TQtParamPanel::WidthShownFrom(int left) const {
  constexpr int kMargin = 3;
  constexpr int kNarrowest = 60;
  // This is the room right of left, less a margin of 3, and never below 60. For example, viewport
  // 300 with left 250 gives 47, so 60 is returned.
  return std::max(kNarrowest, viewport()->width() - left - kMargin);
}

void TQtParamPanel::MoveControlsBelow(const TQtControl& grown, int from, int to) {
  for (const auto& c : controls_) {
    if (c.get() == &grown) continue;
    QWidget* w = c->Widget();
    // Every other control whose top is at or below from moves by to−from, which is negative when
    // the grown control shrank.
    if (w->y() >= from) w->move(w->x(), w->y() + (to - from));
  }
  FitContent();
}

bool TQtParamPanel::viewportEvent(QEvent* event) {
  // Each control refits on a viewport resize, so text lines can rewrap to the new visible width.
  if (event->type() == QEvent::Resize)
    for (const auto& c : controls_) c->PanelResized();
  return QScrollArea::viewportEvent(event);
}

void TQtParamPanel::FitContent() {
  int right = 0, bottom = 0;
  for (const auto& c : controls_) {
    const TRect b = c->Bounds();
    right = std::max(right, b.Right());
    bottom = std::max(bottom, b.Bottom());
  }
  // A margin of 3 is added past the furthest edges. With no controls the content is 3×3.
  content_->resize(right + 3, bottom + 3);
}

template <class T>
T& TQtParamPanel::Add(std::unique_ptr<T> control) {
  // The reference stays valid while controls_ owns the control, which lasts until Clear.
  T& ref = *control;
  control->SetPanel(this);
  control->Widget()->show();
  controls_.push_back(std::move(control));
  FitContent();
  return ref;
}

QButtonGroup* TQtParamPanel::RadioGroup(int group) {
  // Searching linearly by number, the first use of a number creates its group with the panel as
  // parent.
  for (auto& [number, buttons] : radioGroups_)
    if (number == group) return buttons;
  auto* buttons = new QButtonGroup(this);
  radioGroups_.emplace_back(group, buttons);
  return buttons;
}

ILabel& TQtParamPanel::AddLabel(int x, int y, std::string_view text) {
  auto* label = new QLabel(Text(text), content_);
  // The label is one line high and exactly as wide as its text.
  label->setGeometry(x, y, TextWidth(text), LabelHeight());
  return Add(std::make_unique<TQtLabel>(label));
}

INumberEdit& TQtParamPanel::AddNumberEdit(const TRect& bounds) {
  auto* edit = new TSpinEdit(content_);
  edit->setGeometry(ToQRect(bounds));
  return Add(std::make_unique<TQtNumberEdit>(edit));
}

ICheckBox& TQtParamPanel::AddCheckBox(int x, int y, std::string_view text) {
  auto* box = new QCheckBox(Text(text), content_);
  box->move(x, y);
  box->resize(box->sizeHint());
  return Add(std::make_unique<TQtCheckBox>(box));
}

IRadioButton& TQtParamPanel::AddRadioButton(int x, int y, std::string_view text, int group) {
  auto* button = new QRadioButton(Text(text), content_);
  button->move(x, y);
  button->resize(button->sizeHint());
  QButtonGroup* buttons = RadioGroup(group);
  buttons->addButton(button);
  return Add(std::make_unique<TQtRadioButton>(button, buttons));
}

IButton& TQtParamPanel::AddButton(const TRect& bounds, std::string_view text) {
  auto* button = new QPushButton(Text(text), content_);
  button->setGeometry(ToQRect(bounds));
  return Add(std::make_unique<TQtButton>(button));
}

ITextLine& TQtParamPanel::AddTextLine(const TRect& bounds, std::string_view text) {
  auto* label = new QLabel(content_);
  label->setGeometry(ToQRect(bounds));
  // Text is set after Add so that Fit sees the panel's shown width and can move the controls
  // below.
  ITextLine& line = Add(std::make_unique<TQtTextLine>(label));
  line.SetText(text);
  return line;
}

ITextLine& TQtParamPanel::AddMessage(std::string_view text) {
  int bottom = 0;
  for (const auto& c : controls_) bottom = std::max(bottom, c->Bounds().Bottom());
  // The message sits 8 below the lowest control at x 3. Its zero width lets Fit size it to its
  // text.
  return AddTextLine({3, bottom + 8, 0, LabelHeight()}, text);
}

ICurvePreview& TQtParamPanel::AddCurvePreview(const TRect& bounds) {
  auto* widget = new TCurveWidget(content_);
  widget->setGeometry(ToQRect(bounds));
  return Add(std::make_unique<TQtCurvePreview>(widget));
}

}  // namespace tarvel
