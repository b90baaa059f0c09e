/*
 * Checks TQtParamPanel: it places controls at given pixel bounds on a scrolling content widget and
 * lists them in Controls() in the order they were added, each with its Qt widget. Controls report
 * to their OnChange handler only for the user's input, such as typing, clicks and arrow keys;
 * calls that set a value, check state or range report nothing. Labels and text lines size
 * themselves to their text, in the panel's Latin-1 texts, and a text line wrapped at the visible
 * width pushes the controls below it down. Clear() removes every control and deletes the widgets
 * by deferred deletion.
 */
#include "app/QtParamPanel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <algorithm>
#include <vector>

#include "stack/SelectCommands.h"
#include "stack/StackController.h"

namespace tarvel::test {
namespace {

// The panel is shown at 300×400 so that widget geometry, wrapping and grabbed images are real.
class TQtParamPanelTest : public ::testing::Test {
 protected:
  TQtParamPanelTest() {
    panel.resize(300, 400);
    panel.show();
  }
  // A handler that records who reported, and whether a numeric edit was blank then.
  TChangeHandler Recorder() {
    // `reports` gets every sender in order, and `blanks` gets an entry only for numeric edits, so
    // the two lists can differ in length.
    return [this](IParamControl& sender) {
      reports.push_back(&sender);
      if (auto* e = dynamic_cast<INumberEdit*>(&sender)) blanks.push_back(e->IsBlank());
    };
  }
  template <class W>
  static W* WidgetOf(const TQtParamPanel& p, std::size_t i) {
    // Indexes Controls() in the order added; at() throws past the end, and qobject_cast gives
    // nullptr for the wrong widget type.
    return qobject_cast<W*>(p.Controls().at(i)->Widget());
  }

  TQtParamPanel panel;
  std::vector<IParamControl*> reports;
  std::vector<bool> blanks;
};

TEST_F(TQtParamPanelTest, FactoryEditsSitRightOfTheirLabelsAndLineUp) {
  TSCInit command(nullptr);
  // The same `column` goes to every call, so later edits share one left edge, set by the widest
  // label.
  int column = 0;
  INumberEdit& x = CoordinateEdit(panel, 3, 8, column, "X:", &command, Recorder());
  INumberEdit& ratio =
      RatioEdit(panel, 3, x.Bounds().Bottom() + 5, column, "Centre offset X:", &command, {});
  INumberEdit& y =
      CoordinateEdit(panel, 3, ratio.Bounds().Bottom() + 5, column, "Y:", &command, {});
  // Each factory call adds a label and then its edit, so x gives controls 0 and 1 and ratio gives
  // 2 and 3.
  auto* label = WidgetOf<QLabel>(panel, 2);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), "Centre offset X:");
  // QRect::right() is the last pixel inside the label, so +1 is the first pixel after it, and the
  // edit sits 3 pixels further right.
  EXPECT_EQ(ratio.Bounds().Left, label->geometry().right() + 1 + 3);
  EXPECT_EQ(y.Bounds().Left, ratio.Bounds().Left) << "edits line up under the widest label";
  EXPECT_EQ(x.Bounds().Width, 70);
  EXPECT_EQ(x.Bounds().Height, panel.EditHeight());

  auto* spin = WidgetOf<QDoubleSpinBox>(panel, 1);
  ASSERT_NE(spin, nullptr);
  EXPECT_EQ(spin->decimals(), 4);
  EXPECT_DOUBLE_EQ(spin->singleStep(), 0.0001);
  EXPECT_DOUBLE_EQ(WidgetOf<QDoubleSpinBox>(panel, 3)->singleStep(), 0.01);
  // "." is the decimal point whatever the locale.
  x.SetValue(1.5);
  // With 4 decimals, 1.5 shows as "1.5000".
  EXPECT_EQ(spin->text(), "1.5000");
  EXPECT_TRUE(reports.empty()) << "the program's own changes report nothing";

  // The content grows to hold every control, so the panel scrolls over them.
  EXPECT_GE(panel.Content()->width(), y.Bounds().Right());
  EXPECT_GE(panel.Content()->height(), y.Bounds().Bottom());
}

TEST_F(TQtParamPanelTest, TypingInANumericEditReportsEveryChangeAndBlanks) {
  INumberEdit& edit = panel.AddNumberEdit({3, 3, 90, panel.EditHeight()});
  edit.SetDecimals(3);
  edit.SetStep(0.01);
  edit.OnChange = Recorder();
  auto* spin = WidgetOf<QDoubleSpinBox>(panel, 0);
  QLineEdit* line = spin->findChild<QLineEdit*>();
  ASSERT_NE(line, nullptr);

  // Deleting the whole text reports at once, with the edit blank.
  line->selectAll();
  QTest::keyClick(line, Qt::Key_Delete);
  ASSERT_FALSE(reports.empty());
  EXPECT_TRUE(blanks.back());
  EXPECT_TRUE(edit.IsBlank());
  QTest::keyClicks(line, "-");
  EXPECT_TRUE(edit.IsBlank()) << "a lone minus is no number yet";
  QTest::keyClicks(line, "2.5");
  EXPECT_FALSE(blanks.back());
  EXPECT_DOUBLE_EQ(edit.Value(), -2.5);
  EXPECT_EQ(reports.back(), &edit);

  const std::size_t before = reports.size();
  // One Up key steps by 0.01, from -2.5 to -2.49, and reports once.
  QTest::keyClick(spin, Qt::Key_Up);
  EXPECT_EQ(reports.size(), before + 1);
  EXPECT_NEAR(edit.Value(), -2.49, 1e-9);

  // The range 0 to 1 clamps -2.49, yet adds no report.
  edit.SetRange(0, 1);
  EXPECT_DOUBLE_EQ(spin->minimum(), 0);
  EXPECT_DOUBLE_EQ(spin->maximum(), 1);
  EXPECT_EQ(reports.size(), before + 1) << "clamping by the program reports nothing";
}

TEST_F(TQtParamPanelTest, ChecksRadiosAndButtonsReportUserClicksOnly) {
  ICheckBox& box = panel.AddCheckBox(5, 5, "Reset morphs");
  // The last argument is the group: a and b share group 0, and `other` is alone in group 1.
  IRadioButton& a = panel.AddRadioButton(5, 30, "Left to right", 0);
  IRadioButton& b = panel.AddRadioButton(5, 50, "Right to left", 0);
  IRadioButton& other = panel.AddRadioButton(5, 70, "Other group", 1);
  IButton& button = panel.AddButton({10, 90, 60, 20}, "Info");
  for (IParamControl* c : std::vector<IParamControl*>{&box, &a, &b, &other, &button})
    c->OnChange = Recorder();

  // Set calls made by the program leave `reports` empty.
  box.SetChecked(true);
  a.SetChecked(true);
  other.SetChecked(true);
  EXPECT_TRUE(reports.empty());
  EXPECT_TRUE(box.Checked());

  // The box was set checked, so a click unchecks it.
  QTest::mouseClick(WidgetOf<QCheckBox>(panel, 0), Qt::LeftButton);
  EXPECT_FALSE(box.Checked());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], &box);

  // The group's buttons exclude each other; both report the change.
  QTest::mouseClick(WidgetOf<QRadioButton>(panel, 2), Qt::LeftButton);
  EXPECT_TRUE(b.Checked());
  EXPECT_FALSE(a.Checked());
  EXPECT_TRUE(other.Checked()) << "another group keeps its choice";
  EXPECT_EQ(reports.size(), 3u);

  // Unchecking b by program leaves its group with no button checked.
  b.SetChecked(false);
  EXPECT_FALSE(a.Checked());
  EXPECT_FALSE(b.Checked());

  QTest::mouseClick(WidgetOf<QPushButton>(panel, 4), Qt::LeftButton);
  EXPECT_EQ(reports.back(), &button);

  button.SetEnabled(false);
  EXPECT_FALSE(WidgetOf<QPushButton>(panel, 4)->isEnabled());
}

TEST_F(TQtParamPanelTest, TextsAreLatin1AndCurvesAreRedOnWhite) {
  // The byte string is read as Latin-1, so its last byte shows as é.
  ILabel& label = panel.AddLabel(3, 3, "MT:caf\xe9");
  EXPECT_EQ(WidgetOf<QLabel>(panel, 0)->text(), QString::fromUtf8("MT:caf\u00e9"));
  EXPECT_EQ(label.Bounds().Width, panel.TextWidth("MT:caf\xe9"));
  EXPECT_EQ(label.Bounds().Height, panel.LabelHeight());
  ITextLine& line = panel.AddTextLine({3, 20, 200, panel.LabelHeight()}, "");
  line.SetText("Pairs: 12");
  EXPECT_EQ(WidgetOf<QLabel>(panel, 1)->text(), "Pairs: 12");

  ICurvePreview& curve = panel.AddCurvePreview({3, 40, 50, 40});
  curve.SetPoints({{0, 0}, {39, 39}});
  // Index 2 is the curve. Point (20,20) lies on the line from (0,0) to (39,39) and is red, while
  // (45,5) lies off it and is white.
  const QImage shown = panel.Controls().at(2)->Widget()->grab().toImage();
  EXPECT_EQ(shown.pixelColor(20, 20), QColor(Qt::red));
  EXPECT_EQ(shown.pixelColor(45, 5), QColor(Qt::white));
}

TEST_F(TQtParamPanelTest, LabelsFitEveryTextTheyGet) {
  ILabel& label = panel.AddLabel(3, 3, "Vertex: 0");
  ITextLine& line = panel.AddTextLine({3, 20, 60, panel.LabelHeight()}, "");
  // A label's width follows its text both ways, shrinking too; a text line never goes below its
  // given 60.
  for (const char* text : {"Vertex: 17136", "Vertex: 7", "Vertex: 1234567890123"}) {
    label.SetText(text);
    EXPECT_EQ(label.Bounds().Width, panel.TextWidth(text)) << text;
    line.SetText(text);
    // A text line keeps the width it was given, and grows for a longer text.
    EXPECT_EQ(line.Bounds().Width, std::max(60, panel.TextWidth(text))) << text;
  }
}

// A text longer than the panel shows wraps there (the sculpt's wrong-count message in the
// narrow centre column) and pushes the controls below it down; a wider panel takes it back to
// one line. A message goes below every control.
TEST_F(TQtParamPanelTest, LongTextsWrapAtTheWidthShownAndPushTheControlsBelowDown) {
  // Events are processed so the viewport's width reflects the new size before it is measured.
  panel.resize(140, 400);
  QApplication::processEvents();
  const int shown = panel.viewport()->width();
  const int h = panel.LabelHeight();
  ITextLine& line = panel.AddTextLine({3, 20, 250, h}, "");
  IButton& below = panel.AddButton({3, 20 + h + 6, 60, 20}, "Reload");
  const int belowTop = below.Bounds().Top;
  line.SetText("Scaled");
  EXPECT_EQ(line.Bounds(), (TRect{3, 20, 250, h}));

  const char* text = "The sculpt has 1000 vertices, the figure 1950";
  // Precondition: the text must be wider than what the panel shows, or nothing would wrap.
  ASSERT_GT(panel.TextWidth(text), shown);
  line.SetText(text);
  const TRect wrapped = line.Bounds();
  EXPECT_LE(wrapped.Right(), shown);
  EXPECT_GE(wrapped.Height, 2 * h);
  EXPECT_EQ(WidgetOf<QLabel>(panel, 0)->text(), text);
  // The button moves down by the extra height: a wrap to 2h moves it by h.
  EXPECT_EQ(below.Bounds().Top, belowTop + wrapped.Height - h);
  EXPECT_GE(panel.Content()->height(), below.Bounds().Bottom());

  // At 600 wide the text fits on one line again, and the button returns to its first top.
  panel.resize(600, 400);
  QApplication::processEvents();
  EXPECT_EQ(line.Bounds().Height, h);
  EXPECT_EQ(line.Bounds().Width, std::max(250, panel.TextWidth(text)));
  EXPECT_EQ(below.Bounds().Top, belowTop);

  // Added last, the message is placed below every control and wraps like a text line when the
  // panel narrows.
  ITextLine& message = panel.AddMessage(stacktexts::kNothingSelected);
  EXPECT_GT(message.Bounds().Top, below.Bounds().Bottom());
  EXPECT_EQ(message.Bounds().Height, h);
  panel.resize(140, 400);
  QApplication::processEvents();
  EXPECT_LE(message.Bounds().Right(), panel.viewport()->width());
  EXPECT_GE(message.Bounds().Height, 2 * h);
}

TEST_F(TQtParamPanelTest, ClearRemovesEveryControl) {
  panel.AddLabel(3, 3, "A:");
  INumberEdit& edit = panel.AddNumberEdit({30, 3, 70, panel.EditHeight()});
  edit.OnChange = Recorder();
  QPointer<QWidget> widget = panel.Controls().at(1)->Widget();
  // Moving the edit to top 300 with height 20 grows the content to at least 320.
  edit.SetBounds({30, 300, 70, 20});
  EXPECT_GE(panel.Content()->height(), 320);

  panel.Clear();
  EXPECT_TRUE(panel.Controls().empty());
  EXPECT_EQ(panel.Content()->size(), QSize(0, 0));
  // After Clear the widget is hidden but not yet deleted; it goes only when the deferred deletions
  // run, which the QPointer then shows as null.
  ASSERT_FALSE(widget.isNull());
  EXPECT_FALSE(widget->isVisible());
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(widget.isNull());
  EXPECT_TRUE(reports.empty());
}

}  // namespace
}  // namespace tarvel::test
